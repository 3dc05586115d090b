/*
 * Tests ScrambleRtp and UnscrambleRtp on snapshots whose second SnapshotOf argument is the RTP
 * mode. In mode 2 a packet of n bytes becomes n + 1 bytes: a 0x00 byte, a length byte equal to n,
 * then packet bytes 1 to n - 1 XORed with the first byte of the Call-ID. Unscrambling rebuilds the
 * first byte as 0x80 and undoes the XOR. Other modes return Pass and write nothing. Output spans
 * are followed by, or filled with, kGuard bytes, so each test also shows that nothing is written
 * past the span, or anywhere on Drop.
 */
#include "wire/rtp_scramble.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "wire_test_support.h"

namespace tellaro::wire {
namespace {

using reference::SnapshotOf;

// kGuard fills bytes that no call may change; kGuardBytes of them follow each output span.
constexpr std::uint8_t kGuard = 0xEE;
constexpr std::size_t kGuardBytes = 16;

// An RTP packet: 12-byte header (PCMA, marker clear) and a payload pattern.
std::vector<std::uint8_t> RtpPacket(std::size_t size, std::uint8_t first_byte = 0x80) {
  std::vector<std::uint8_t> packet(size);
  for (std::size_t i = 0; i < size; ++i) {
    // Each position gets a different byte, so a shift or a missed XOR shows up in the comparison.
    packet[i] = static_cast<std::uint8_t>(i * 37 + 11);
  }
  if (size > 0) {
    packet[0] = first_byte;
  }
  if (size > 1) {
    packet[1] = 0x08;
  }
  return packet;
}

TEST(RtpScramble, APacketOf172BytesIsScrambledWithTheCallIdsFirstCharacter) {
  // 'a' is the first character of the Call-ID, so the scrambling byte is 0x61.
  const WireSnapshot settings = SnapshotOf(2, 2, "1001", "pw", "a84b4c76e66710@127.0.0.1");
  const std::vector<std::uint8_t> packet = RtpPacket(172);
  std::vector<std::uint8_t> wire(400);

  // 172 bytes go in and 173 come out. The first byte 0x80 is replaced by 0x00 and the length byte
  // 172 = 0xAC, and the other 171 bytes follow XORed with 0x61.
  ASSERT_EQ(ScrambleRtp(settings, packet, wire), WireResult::Transformed(173));
  EXPECT_EQ(wire[0], 0x00);
  EXPECT_EQ(wire[1], 0xAC);
  for (std::size_t i = 1; i < 172; ++i) {
    ASSERT_EQ(wire[i + 1], packet[i] ^ 0x61) << i;
  }

  std::vector<std::uint8_t> restored(400);
  // Only the 173 bytes written are passed back in, and the result is the original 172.
  ASSERT_EQ(UnscrambleRtp(settings, std::span(wire).first(173), restored), WireResult::Transformed(172));
  restored.resize(172);
  EXPECT_EQ(restored, packet);
}

TEST(RtpScramble, FirstByteIsAlwaysRebuiltAs0x80) {
  const WireSnapshot settings = SnapshotOf(2, 2, "", "", "Zcall");
  // Padding, extension, CSRC count and a version other than 2 are not carried.
  for (std::uint8_t first : std::initializer_list<std::uint8_t>{0x80, 0xA0, 0x90, 0x83, 0x40}) {
    const std::vector<std::uint8_t> packet = RtpPacket(60, first);
    std::vector<std::uint8_t> wire(61);
    ASSERT_EQ(ScrambleRtp(settings, packet, wire), WireResult::Transformed(61));
    std::vector<std::uint8_t> restored(60);
    ASSERT_EQ(UnscrambleRtp(settings, wire, restored), WireResult::Transformed(60));
    // The first byte is not carried, so whatever it was, it comes back as 0x80. Every later byte
    // is restored exactly.
    EXPECT_EQ(restored[0], 0x80);
    EXPECT_TRUE(std::equal(packet.begin() + 1, packet.end(), restored.begin() + 1));
  }
}

TEST(RtpScramble, ScramblingByteIsTheCallIdsFirstByteAtTheTime) {
  WireCipherSettings settings;
  settings.SetAccount(2, 2, "1001", "pw");
  const std::vector<std::uint8_t> packet = RtpPacket(20);
  std::vector<std::uint8_t> wire(21);

  // Each call takes a fresh Snapshot, so the scrambling byte follows whatever Call-ID was set just
  // before it.
  ASSERT_EQ(ScrambleRtp(settings.Snapshot(), packet, wire).action, WireAction::kTransformed);
  EXPECT_EQ(wire[2], packet[1]) << "no dialog yet: scrambling byte 0";

  settings.SetCallId("Q-first");
  ASSERT_EQ(ScrambleRtp(settings.Snapshot(), packet, wire).action, WireAction::kTransformed);
  EXPECT_EQ(wire[2], packet[1] ^ 'Q');

  settings.SetCallId("\xc3\xa9t\xc3\xa9");
  ASSERT_EQ(ScrambleRtp(settings.Snapshot(), packet, wire).action, WireAction::kTransformed);
  // A Call-ID that starts with a two-byte UTF-8 sequence uses its first byte 0xC3, not a whole
  // character.
  EXPECT_EQ(wire[2], packet[1] ^ 0xC3);
}

TEST(RtpScramble, PlainWhileModeIsNotTwo) {
  const std::vector<std::uint8_t> packet = RtpPacket(172);
  for (std::uint8_t mode : std::initializer_list<std::uint8_t>{0, 1, 3, 255}) {
    const WireSnapshot settings = SnapshotOf(2, mode, "1001", "pw", "abc");
    // Pass must leave out untouched, which the guard fill checks after both calls.
    std::vector<std::uint8_t> out(300, kGuard);
    EXPECT_EQ(ScrambleRtp(settings, packet, out), WireResult::Pass());
    EXPECT_EQ(UnscrambleRtp(settings, packet, out), WireResult::Pass());
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::uint8_t b) { return b == kGuard; }));
  }
}

class RtpRoundTrip : public ::testing::TestWithParam<std::size_t> {};

TEST_P(RtpRoundTrip, SeparateAndInPlace) {
  const std::size_t size = GetParam();
  const WireSnapshot settings = SnapshotOf(2, 2, "1001", "pw", "m");
  const std::vector<std::uint8_t> packet = RtpPacket(size);

  // The buffer holds the packet, one byte of room for the longer output, then guard bytes.
  std::vector<std::uint8_t> buffer(size + 1 + kGuardBytes, kGuard);
  std::copy(packet.begin(), packet.end(), buffer.begin());
  const std::span<std::uint8_t> whole(buffer.data(), size + 1);
  // Scrambling in place reads size bytes from the front of the span and writes size + 1 into the
  // same span, so output overlaps input. The result must equal scrambling into a separate buffer.
  ASSERT_EQ(ScrambleRtp(settings, whole.first(size), whole), WireResult::Transformed(size + 1));

  std::vector<std::uint8_t> separately(size + 1);
  ASSERT_EQ(ScrambleRtp(settings, packet, separately), WireResult::Transformed(size + 1));
  EXPECT_TRUE(std::equal(separately.begin(), separately.end(), buffer.begin()));

  // Unscrambling in place takes the size + 1 scrambled bytes and writes size bytes back over them.
  ASSERT_EQ(UnscrambleRtp(settings, whole, whole), WireResult::Transformed(size));
  EXPECT_TRUE(std::equal(packet.begin(), packet.end(), buffer.begin()));
  EXPECT_TRUE(std::all_of(buffer.begin() + static_cast<std::ptrdiff_t>(size + 1), buffer.end(),
                          [](std::uint8_t b) { return b == kGuard; }));
}

// Size 1 carries only the rebuilt first byte, and 255 is the largest length the length byte can
// state.
INSTANTIATE_TEST_SUITE_P(Sizes, RtpRoundTrip, ::testing::Values(1U, 2U, 12U, 33U, 172U, 254U, 255U));

struct ScrambleEdge {
  std::string_view name;
  std::size_t packet_size;
  std::size_t out_size;
  WireResult expected;
};

class RtpScrambleEdges : public ::testing::TestWithParam<ScrambleEdge> {};

TEST_P(RtpScrambleEdges, ResultAndNothingWrittenPastTheBuffer) {
  const ScrambleEdge& c = GetParam();
  const WireSnapshot settings = SnapshotOf(2, 2, "1001", "pw", "call");
  std::vector<std::uint8_t> storage(c.out_size + kGuardBytes, kGuard);

  EXPECT_EQ(ScrambleRtp(settings, RtpPacket(c.packet_size), std::span(storage).first(c.out_size)), c.expected);
  // On Drop the whole storage, usable part included, must still hold guards; otherwise only bytes
  // past out_size must.
  const auto untouched_from = c.expected.action == WireAction::kDrop
                                  ? storage.begin()
                                  : storage.begin() + static_cast<std::ptrdiff_t>(c.out_size);
  EXPECT_TRUE(std::all_of(untouched_from, storage.end(), [](std::uint8_t b) { return b == kGuard; }));
}

// A 255-byte packet scrambles to 256 bytes. A length of 256 cannot be stated in the length byte,
// so that packet and a 1400-byte one drop as kTooLong. A 172-byte packet needs exactly 173 bytes
// of output and fails with 172.
INSTANTIATE_TEST_SUITE_P(
    Table, RtpScrambleEdges,
    ::testing::Values(ScrambleEdge{"largest", 255, 256, WireResult::Transformed(256)},
                      ScrambleEdge{"one_over_the_length_byte", 256, 512, WireResult::Drop(WireFault::kTooLong)},
                      ScrambleEdge{"jumbo", 1400, 2048, WireResult::Drop(WireFault::kTooLong)},
                      ScrambleEdge{"empty", 0, 16, WireResult::Drop(WireFault::kEmpty)},
                      ScrambleEdge{"out_one_byte_short", 172, 172, WireResult::Drop(WireFault::kOutputTooSmall)},
                      ScrambleEdge{"out_exact", 172, 173, WireResult::Transformed(173)}),
    [](const ::testing::TestParamInfo<ScrambleEdge>& case_info) { return std::string(case_info.param.name); });

struct UnscrambleEdge {
  std::string_view name;
  std::vector<std::uint8_t> packet;
  std::size_t out_size;
  WireResult expected;
};

class RtpUnscrambleEdges : public ::testing::TestWithParam<UnscrambleEdge> {};

TEST_P(RtpUnscrambleEdges, ResultAndNothingWrittenPastTheBuffer) {
  const UnscrambleEdge& c = GetParam();
  const WireSnapshot settings = SnapshotOf(2, 2, "1001", "pw", "call");
  std::vector<std::uint8_t> storage(c.out_size + kGuardBytes, kGuard);

  EXPECT_EQ(UnscrambleRtp(settings, c.packet, std::span(storage).first(c.out_size)), c.expected);
  const auto untouched_from = c.expected.action == WireAction::kDrop
                                  ? storage.begin()
                                  : storage.begin() + static_cast<std::ptrdiff_t>(c.out_size);
  EXPECT_TRUE(std::all_of(untouched_from, storage.end(), [](std::uint8_t b) { return b == kGuard; }));
}

// Builds a scrambled datagram by hand: a 0x00 byte, the stated length, then carried bytes of 0x5A.
std::vector<std::uint8_t> Scrambled(std::uint8_t stated, std::size_t carried) {
  std::vector<std::uint8_t> packet{0x00, stated};
  packet.resize(2 + carried, 0x5A);
  return packet;
}

// The stated length counts the rebuilt first byte. A length of 172 therefore needs 171 carried
// bytes, and a length of 1 needs none. Fewer carried bytes than that is kLengthBeyondPacket, while
// extra ones are ignored. A length of 0 is kEmpty, and plain RTP, whose first byte is 0x80, is
// refused as kNotScrambled.
INSTANTIATE_TEST_SUITE_P(
    Table, RtpUnscrambleEdges,
    ::testing::Values(
        UnscrambleEdge{"plain_rtp_refused", RtpPacket(172), 512, WireResult::Drop(WireFault::kNotScrambled)},
        UnscrambleEdge{"empty", {}, 16, WireResult::Drop(WireFault::kEmpty)},
        UnscrambleEdge{"marker_only", {0x00}, 16, WireResult::Drop(WireFault::kShortHeader)},
        UnscrambleEdge{"length_zero", Scrambled(0, 10), 16, WireResult::Drop(WireFault::kEmpty)},
        UnscrambleEdge{"length_one", Scrambled(1, 0), 16, WireResult::Transformed(1)},
        UnscrambleEdge{"length_beyond_packet", Scrambled(172, 170), 512,
                       WireResult::Drop(WireFault::kLengthBeyondPacket)},
        UnscrambleEdge{"length_255_of_2", Scrambled(255, 0), 512, WireResult::Drop(WireFault::kLengthBeyondPacket)},
        UnscrambleEdge{"exact", Scrambled(172, 171), 172, WireResult::Transformed(172)},
        UnscrambleEdge{"trailing_bytes_ignored", Scrambled(20, 100), 20, WireResult::Transformed(20)},
        UnscrambleEdge{"out_one_byte_short", Scrambled(172, 171), 171, WireResult::Drop(WireFault::kOutputTooSmall)}),
    [](const ::testing::TestParamInfo<UnscrambleEdge>& case_info) { return std::string(case_info.param.name); });

}  // namespace
}  // namespace tellaro::wire
