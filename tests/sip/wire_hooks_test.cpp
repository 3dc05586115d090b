// The wire hooks report every datagram they refuse, with what it was and why.
#include "sip/wire_hooks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tellaro::sip {
namespace {

// One refused datagram as reported: a direction label and the fault. The defaulted equality lets a
// whole ordered vector be compared at once.
struct Drop {
  std::string what;
  wire::WireFault why;
  bool operator==(const Drop&) const = default;
};

class WireHooksTest : public ::testing::Test {
 protected:
  // Captures `this`, so the hooks built from it must not outlive the fixture.
  WireDropLog Recorder() {
    return [this](std::string_view what, wire::WireFault why) { drops_.push_back({std::string(what), why}); };
  }
  // Writes bytes 0 and 1, so `size` must be at least 2.
  static std::vector<std::uint8_t> Rtp(std::size_t size) {
    std::vector<std::uint8_t> packet(size, 0x11);
    packet[0] = 0x80;
    packet[1] = 0x00;  // PCMU: media, not RTCP
    return packet;
  }

  wire::WireCipherSettings settings_;
  std::vector<Drop> drops_;
};

// An account with an empty key makes enciphering impossible. Each refused hook returns false, and
// the drops must arrive in call order with the labels shown.
TEST_F(WireHooksTest, RefusedDatagramsAreReportedAndNeverSent) {
  settings_.SetAccount(wire::kWireModeOn, wire::kWireModeOn, "1001", "");
  stack::DatagramHooks sip = MakeSipWireHooks(settings_, Recorder());
  stack::MediaHooks media = MakeMediaWireHooks(settings_, Recorder());

  std::vector<std::uint8_t> request{'O', 'P', 'T', 'I', 'O', 'N', 'S'};
  EXPECT_FALSE(sip.outgoing(request));  // no key to encipher with
  std::vector<std::uint8_t> too_long = Rtp(300);
  EXPECT_FALSE(media.rtp.outgoing(too_long));  // its length does not fit one byte
  std::vector<std::uint8_t> plain = Rtp(172);
  EXPECT_FALSE(media.rtp.incoming(plain));  // arrived unscrambled

  const std::vector<Drop> expected{{"SIP out", wire::WireFault::kNoKey},
                                   {"RTP out", wire::WireFault::kTooLong},
                                   {"RTP in", wire::WireFault::kNotScrambled}};
  EXPECT_EQ(drops_, expected);
}

// With a key set, enciphering RTP adds one byte (172 to 173) and deciphering removes it again, so
// the packet round-trips. Requests pass both ways, and nothing is reported.
TEST_F(WireHooksTest, PassedAndTransformedDatagramsAreNotReported) {
  settings_.SetAccount(wire::kWireModeOn, wire::kWireModeOn, "1001", "secret");
  stack::DatagramHooks sip = MakeSipWireHooks(settings_, Recorder());
  stack::MediaHooks media = MakeMediaWireHooks(settings_, Recorder());

  std::vector<std::uint8_t> request{'O', 'P', 'T', 'I', 'O', 'N', 'S'};
  EXPECT_TRUE(sip.outgoing(request));
  // The same vector is passed back, after whatever `outgoing` did to it.
  EXPECT_TRUE(sip.incoming(request));
  std::vector<std::uint8_t> packet = Rtp(172);
  EXPECT_TRUE(media.rtp.outgoing(packet));
  EXPECT_EQ(packet.size(), 173u);
  EXPECT_TRUE(media.rtp.incoming(packet));
  EXPECT_EQ(packet.size(), 172u);
  EXPECT_TRUE(drops_.empty());
}

}  // namespace
}  // namespace tellaro::sip
