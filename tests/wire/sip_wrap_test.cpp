/*
 * Tests WrapSip, UnwrapSip and WrappedSipSize on snapshots whose first SnapshotOf argument is the
 * SIP mode. In mode 2 a text of L bytes for a user name of n bytes becomes kSipWrapHeaderBytes + n
 * + L bytes. That is a 10-byte header whose bytes 6–7 hold 2 + n + L and whose byte 9 holds n,
 * then the user name, then the text enciphered with RC4 keyed by the password. Outputs go to
 * GuardedBuffer or guard-filled vectors, so writes past the span, or any write on Drop, are
 * caught.
 */
#include "wire/sip_wrap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "reference_rc4.h"
#include "wire_test_support.h"

namespace tellaro::wire {
namespace {

using reference::Bytes;
using reference::ReferenceRc4;
using reference::SnapshotOf;

constexpr std::uint8_t kGuard = 0xEE;
constexpr std::size_t kGuardBytes = 16;

// Builds a REGISTER request of exactly size bytes. Letters are appended after X-Fill until
// CRLFCRLF fits, and the text is then cut to size. Small sizes keep only a prefix, so size 1 gives
// "R".
std::vector<std::uint8_t> SipText(std::size_t size) {
  std::string text =
      "REGISTER sip:127.0.0.1:5070 SIP/2.0\r\n"
      "Via: SIP/2.0/UDP 127.0.0.1:5060;branch=z9hG4bK776asdhds\r\n"
      "From: <sip:1001@127.0.0.1>;tag=1928301774\r\n"
      "To: <sip:1001@127.0.0.1>\r\n"
      "Call-ID: a84b4c76e66710@127.0.0.1\r\n"
      "CSeq: 1 REGISTER\r\n"
      "Content-Length: 0\r\n"
      "X-Fill: ";
  while (text.size() + 4 < size) {
    text += static_cast<char>('a' + text.size() % 26);
  }
  text += "\r\n\r\n";
  text.resize(size, 'z');
  return Bytes(text);
}

// An output buffer followed by guard bytes that no transform may touch.
struct GuardedBuffer {
  // The storage holds kGuardBytes guard bytes after the usable part, and Out exposes only the
  // usable part.
  explicit GuardedBuffer(std::size_t size) : storage(size + kGuardBytes, kGuard), usable(size) {}
  std::span<std::uint8_t> Out() { return {storage.data(), usable}; }
  bool GuardsIntact() const {
    return std::all_of(storage.begin() + static_cast<std::ptrdiff_t>(usable), storage.end(),
                       [](std::uint8_t byte) { return byte == kGuard; });
  }
  std::vector<std::uint8_t> storage;
  std::size_t usable;
};

TEST(SipWrap, A500ByteMessageGetsTheExactHeaderAndCipherText) {
  const WireSnapshot settings = SnapshotOf(2, 2, "1001", "s3cret", "");
  const std::vector<std::uint8_t> text = SipText(500);
  std::vector<std::uint8_t> out(2048, 0);

  const WireResult result = WrapSip(settings, text, out);

  ASSERT_EQ(result, WireResult::Transformed(514));
  // 514 = 10 header bytes + 4 for "1001" + 500 text bytes. Bytes 6–7 hold 0x01FA = 506 = 2 + 4 +
  // 500, and byte 9 holds the user length 4.
  const std::vector<std::uint8_t> header(out.begin(), out.begin() + 14);
  EXPECT_EQ(header, (std::vector<std::uint8_t>{0x4B, 0x53, 0x00, 0x00, 0x00, 0x01, 0x01, 0xFA, 0x00, 0x04, '1', '0',
                                               '0', '1'}));
  const std::vector<std::uint8_t> body(out.begin() + 14, out.begin() + 514);
  // The body is the text run through RC4 keyed with the password bytes.
  EXPECT_EQ(body, ReferenceRc4(Bytes("s3cret"), text));
}

TEST(SipWrap, A500ByteDatagramDeciphersToTheExactText) {
  const WireSnapshot settings = SnapshotOf(2, 2, "1001", "s3cret", "");
  const std::vector<std::uint8_t> text = SipText(500);
  std::vector<std::uint8_t> datagram(514);
  ASSERT_EQ(WrapSip(settings, text, datagram), WireResult::Transformed(514));

  std::vector<std::uint8_t> out(514);
  ASSERT_EQ(UnwrapSip(settings, datagram, out), WireResult::Transformed(500));
  out.resize(500);
  EXPECT_EQ(out, text);
}

TEST(SipWrap, ReceivedLengthFieldAndUserAreNotConsulted) {
  const WireSnapshot settings = SnapshotOf(2, 2, "1001", "s3cret", "");
  const std::vector<std::uint8_t> text = SipText(300);
  std::vector<std::uint8_t> datagram(314);
  ASSERT_EQ(WrapSip(settings, text, datagram).action, WireAction::kTransformed);
  // These overwrite bytes 2, 6, 7 and 8 and the first user byte, yet the text comes back. Its
  // length still follows as 314 - 10 - 4 = 300 from byte 9, which is left alone.
  datagram[2] = 0x7F;
  datagram[6] = 0xFF;
  datagram[7] = 0x00;
  datagram[8] = 0x33;
  datagram[10] = 'X';

  std::vector<std::uint8_t> out(datagram.size());
  ASSERT_EQ(UnwrapSip(settings, datagram, out), WireResult::Transformed(300));
  out.resize(300);
  EXPECT_EQ(out, text);
}

TEST(SipWrap, WrongKeyYieldsOtherText) {
  const std::vector<std::uint8_t> text = SipText(200);
  std::vector<std::uint8_t> datagram(214);
  ASSERT_EQ(WrapSip(SnapshotOf(2, 2, "1001", "right", ""), text, datagram).action, WireAction::kTransformed);
  std::vector<std::uint8_t> out(214);
  // Nothing detects the wrong key: the datagram still unwraps to 200 bytes, just not to the
  // original text.
  ASSERT_EQ(UnwrapSip(SnapshotOf(2, 2, "1001", "wrong", ""), datagram, out), WireResult::Transformed(200));
  out.resize(200);
  EXPECT_NE(out, text);
}

struct RoundTripCase {
  std::string_view user;
  std::string_view key;
  std::size_t text_size;
};

class SipRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(SipRoundTrip, SeparateBuffers) {
  const RoundTripCase& c = GetParam();
  // The second SnapshotOf argument is 0 here, so wrapping does not depend on it.
  const WireSnapshot settings = SnapshotOf(2, 0, c.user, c.key, "");
  const std::vector<std::uint8_t> text = SipText(c.text_size);
  const std::size_t wrapped_size = kSipWrapHeaderBytes + c.user.size() + c.text_size;
  ASSERT_EQ(WrappedSipSize(settings, c.text_size), wrapped_size);

  GuardedBuffer datagram(wrapped_size);
  ASSERT_EQ(WrapSip(settings, text, datagram.Out()), WireResult::Transformed(wrapped_size));
  // Byte 9 states the user length, and the user name follows unchanged from byte 10.
  EXPECT_EQ(datagram.storage[9], c.user.size());
  EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(datagram.storage.data()) + 10, c.user.size()), c.user);
  EXPECT_TRUE(datagram.GuardsIntact());

  GuardedBuffer restored(c.text_size);
  ASSERT_EQ(UnwrapSip(settings, datagram.Out(), restored.Out()), WireResult::Transformed(c.text_size));
  EXPECT_TRUE(restored.GuardsIntact());
  EXPECT_TRUE(std::equal(text.begin(), text.end(), restored.storage.begin()));
}

TEST_P(SipRoundTrip, InsideOneBuffer) {
  const RoundTripCase& c = GetParam();
  const WireSnapshot settings = SnapshotOf(2, 0, c.user, c.key, "");
  const std::vector<std::uint8_t> text = SipText(c.text_size);
  const std::size_t wrapped_size = WrappedSipSize(settings, c.text_size);

  GuardedBuffer buffer(wrapped_size);
  // The text sits at the front of the buffer, and wrapping in place shifts it back by 10 + n bytes
  // while enciphering it. The result must match wrapping into a separate buffer. Unwrapping in
  // place must then bring the text back to the front.
  std::copy(text.begin(), text.end(), buffer.storage.begin());
  const std::span<std::uint8_t> whole = buffer.Out();
  ASSERT_EQ(WrapSip(settings, whole.first(c.text_size), whole), WireResult::Transformed(wrapped_size));

  std::vector<std::uint8_t> separately(wrapped_size);
  ASSERT_EQ(WrapSip(settings, text, separately).action, WireAction::kTransformed);
  EXPECT_TRUE(std::equal(separately.begin(), separately.end(), buffer.storage.begin()));

  ASSERT_EQ(UnwrapSip(settings, whole, whole), WireResult::Transformed(c.text_size));
  EXPECT_TRUE(std::equal(text.begin(), text.end(), buffer.storage.begin()));
  EXPECT_TRUE(buffer.GuardsIntact());
}

// Rows cover a one-byte text, an empty user, a 31-byte user and key, and a multi-byte UTF-8 user
// and key. A 65000-byte text gives a length field of 2 + 4 + 65000 = 65006, which still fits in 16
// bits.
INSTANTIATE_TEST_SUITE_P(
    Cases, SipRoundTrip,
    ::testing::Values(RoundTripCase{"1001", "s3cret", 1}, RoundTripCase{"1001", "s3cret", 500},
                      RoundTripCase{"", "k", 1400},
                      RoundTripCase{"abcdefghijklmnopqrstuvwxyz01234", "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234", 1024},
                      RoundTripCase{"\xd0\x98\xd0\xb2\xd0\xb0\xd0\xbd", "\xe5\xaf\x86\xe7\xa0\x81", 800},
                      RoundTripCase{"1001", "s3cret", 65000}));

TEST(SipWrap, PlainWhileModeIsNotTwo) {
  const std::vector<std::uint8_t> text = SipText(100);
  for (std::uint8_t mode : std::initializer_list<std::uint8_t>{0, 1, 3, 255}) {
    // Only the SIP mode varies, with the RTP mode kept at 2, and Pass must leave out untouched.
    const WireSnapshot settings = SnapshotOf(mode, 2, "1001", "s3cret", "");
    std::vector<std::uint8_t> out(200, kGuard);
    EXPECT_EQ(WrapSip(settings, text, out), WireResult::Pass()) << int{mode};
    std::vector<std::uint8_t> wrapped(114);
    // The datagram is wrapped in mode 2, so UnwrapSip sees a real wrapped datagram and must still
    // pass it in the other modes.
    ASSERT_EQ(WrapSip(SnapshotOf(2, 2, "1001", "s3cret", ""), text, wrapped).action, WireAction::kTransformed);
    EXPECT_EQ(UnwrapSip(settings, wrapped, out), WireResult::Pass()) << int{mode};
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::uint8_t b) { return b == kGuard; }));
  }
}

struct WrapEdge {
  std::string_view name;
  std::string_view user;
  std::string_view key;
  std::size_t text_size;
  std::size_t out_size;
  WireResult expected;
};

class SipWrapEdges : public ::testing::TestWithParam<WrapEdge> {};

TEST_P(SipWrapEdges, ResultAndNothingWrittenPastTheBuffer) {
  const WrapEdge& c = GetParam();
  const WireSnapshot settings = SnapshotOf(2, 2, c.user, c.key, "");
  const std::vector<std::uint8_t> text = SipText(c.text_size);
  GuardedBuffer out(c.out_size);
  std::fill(out.storage.begin(), out.storage.end(), kGuard);

  EXPECT_EQ(WrapSip(settings, text, out.Out()), c.expected);
  EXPECT_TRUE(out.GuardsIntact());
  // On Drop not even the usable part may be written.
  if (c.expected.action == WireAction::kDrop) {
    EXPECT_TRUE(std::all_of(out.storage.begin(), out.storage.end(), [](std::uint8_t b) { return b == kGuard; }));
  }
}

// The length field counts from offset 8: 2 + n + L must stay within 16 bits.
constexpr std::size_t kLargestTextFor1001 = 0xFFFF - 2 - 4;

// Exact fit is 100 + 10 + 4 = 114, and one byte less drops; an empty user needs 110. An empty
// password is kNoKey and an empty text is kEmpty. With user "1001", 65529 text bytes give the
// largest length field, 2 + 4 + 65529 = 65535. One more byte overflows it and drops as kTooLong
// even though the output has room.
INSTANTIATE_TEST_SUITE_P(
    Table, SipWrapEdges,
    ::testing::Values(WrapEdge{"exact_fit", "1001", "pw", 100, 114, WireResult::Transformed(114)},
                      WrapEdge{"one_byte_short", "1001", "pw", 100, 113, WireResult::Drop(WireFault::kOutputTooSmall)},
                      WrapEdge{"no_room_at_all", "1001", "pw", 100, 0, WireResult::Drop(WireFault::kOutputTooSmall)},
                      WrapEdge{"empty_password", "1001", "", 100, 200, WireResult::Drop(WireFault::kNoKey)},
                      WrapEdge{"empty_text", "1001", "pw", 0, 200, WireResult::Drop(WireFault::kEmpty)},
                      WrapEdge{"empty_user", "", "pw", 100, 110, WireResult::Transformed(110)},
                      WrapEdge{"largest_length_field", "1001", "pw", kLargestTextFor1001, kLargestTextFor1001 + 14,
                               WireResult::Transformed(kLargestTextFor1001 + 14)},
                      WrapEdge{"length_field_overflow", "1001", "pw", kLargestTextFor1001 + 1, kLargestTextFor1001 + 20,
                               WireResult::Drop(WireFault::kTooLong)}),
    [](const ::testing::TestParamInfo<WrapEdge>& case_info) { return std::string(case_info.param.name); });

TEST(SipWrap, LargestLengthFieldIsAllOnes) {
  const WireSnapshot settings = SnapshotOf(2, 2, "1001", "pw", "");
  std::vector<std::uint8_t> out(kLargestTextFor1001 + 14);
  ASSERT_EQ(WrapSip(settings, SipText(kLargestTextFor1001), out).action, WireAction::kTransformed);
  // The length field is big-endian in bytes 6–7, as 506 showed up as 0x01 0xFA, so 65535 reads
  // 0xFF 0xFF.
  EXPECT_EQ(out[6], 0xFF);
  EXPECT_EQ(out[7], 0xFF);
}

struct UnwrapEdge {
  std::string_view name;
  std::string_view key;
  std::vector<std::uint8_t> datagram;
  std::size_t out_size;
  WireResult expected;
};

class SipUnwrapEdges : public ::testing::TestWithParam<UnwrapEdge> {};

TEST_P(SipUnwrapEdges, ResultAndNothingWrittenPastTheBuffer) {
  const UnwrapEdge& c = GetParam();
  const WireSnapshot settings = SnapshotOf(2, 2, "1001", c.key, "");
  GuardedBuffer out(c.out_size);
  std::fill(out.storage.begin(), out.storage.end(), kGuard);

  EXPECT_EQ(UnwrapSip(settings, c.datagram, out.Out()), c.expected);
  EXPECT_TRUE(out.GuardsIntact());
  // Pass and Drop alike must leave every byte untouched, usable part included.
  if (c.expected.action != WireAction::kTransformed) {
    EXPECT_TRUE(std::all_of(out.storage.begin(), out.storage.end(), [](std::uint8_t b) { return b == kGuard; }));
  }
}

// Builds a 10-byte header in the layout WrapSip writes, with user_size at byte 9 and the length
// field 0. The extra filler bytes then serve as user name and text.
std::vector<std::uint8_t> Header(std::uint8_t user_size, std::size_t extra) {
  std::vector<std::uint8_t> datagram{0x4B, 0x53, 0, 0, 0, 1, 0, 0, 0, user_size};
  datagram.resize(datagram.size() + extra, 'x');
  return datagram;
}

// Datagrams without both leading header bytes pass through untouched, and those with both but
// fewer than 10 bytes are kShortHeader. Header(4, 20) carries 4 user bytes and 16 text bytes, so
// 16 bytes of output are needed. Header(4, 2) ends inside the user name, and Header(255, 256)
// leaves exactly one text byte. Header(0, 0) and Header(4, 4) have no text.
INSTANTIATE_TEST_SUITE_P(
    Table, SipUnwrapEdges,
    ::testing::Values(
        UnwrapEdge{"plain_sip", "pw", Bytes("OPTIONS sip:a SIP/2.0\r\n\r\n"), 64, WireResult::Pass()},
        UnwrapEdge{"empty_datagram", "pw", {}, 64, WireResult::Pass()},
        UnwrapEdge{"lone_k", "pw", Bytes("K"), 64, WireResult::Pass()},
        UnwrapEdge{"k_then_other", "pw", Bytes("Kx not wrapped"), 64, WireResult::Pass()},
        UnwrapEdge{"magic_only", "pw", {0x4B, 0x53}, 64, WireResult::Drop(WireFault::kShortHeader)},
        UnwrapEdge{
            "nine_bytes", "pw", {0x4B, 0x53, 0, 0, 0, 1, 0, 0, 0}, 64, WireResult::Drop(WireFault::kShortHeader)},
        UnwrapEdge{"header_without_text", "pw", Header(0, 0), 64, WireResult::Drop(WireFault::kEmpty)},
        UnwrapEdge{"user_without_text", "pw", Header(4, 4), 64, WireResult::Drop(WireFault::kEmpty)},
        UnwrapEdge{"user_cut_short", "pw", Header(4, 2), 64, WireResult::Drop(WireFault::kLengthBeyondPacket)},
        UnwrapEdge{"longest_user_cut_short", "pw", Header(255, 254), 512,
                   WireResult::Drop(WireFault::kLengthBeyondPacket)},
        UnwrapEdge{"longest_user_one_text_byte", "pw", Header(255, 256), 512, WireResult::Transformed(1)},
        UnwrapEdge{"empty_password", "", Header(4, 20), 64, WireResult::Drop(WireFault::kNoKey)},
        UnwrapEdge{"out_one_byte_short", "pw", Header(4, 20), 15, WireResult::Drop(WireFault::kOutputTooSmall)},
        UnwrapEdge{"out_exact", "pw", Header(4, 20), 16, WireResult::Transformed(16)}),
    [](const ::testing::TestParamInfo<UnwrapEdge>& case_info) { return std::string(case_info.param.name); });

}  // namespace
}  // namespace tellaro::wire
