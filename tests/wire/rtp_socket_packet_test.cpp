/*
 * Checks how ClassifyRtpSocketPacket sorts datagrams on the RTP socket into kStun, kRtcp and
 * kMedia, one table row per case. A packet recognised as neither STUN nor RTCP, including empty
 * and scrambled ones, counts as media.
 */
#include "wire/rtp_socket_packet.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tellaro::wire {
namespace {

struct PacketCase {
  std::string_view name;
  std::vector<std::uint8_t> packet;
  RtpSocketPacket expected;
};

class Classify : public ::testing::TestWithParam<PacketCase> {};

TEST_P(Classify, Kind) { EXPECT_EQ(ClassifyRtpSocketPacket(GetParam().packet), GetParam().expected); }

std::vector<std::uint8_t> Stun(std::uint8_t type_high, std::uint8_t type_low) {
  // The two type bytes are followed by a zero length and fixed bytes 4 to 7, and the packet is
  // padded to 20 bytes.
  std::vector<std::uint8_t> packet{type_high, type_low, 0x00, 0x00, 0x21, 0x12, 0xA4, 0x42};
  packet.resize(20, 0x33);
  return packet;
}

std::vector<std::uint8_t> Sized(std::vector<std::uint8_t> head, std::size_t size) {
  head.resize(size, 0x5A);
  return head;
}

// One byte short of 20, the same header no longer counts as STUN. A second byte of 0xC8 or 0xC9
// makes a packet RTCP, while RTP payload types, with or without the marker bit, stay media.
INSTANTIATE_TEST_SUITE_P(
    Table, Classify,
    ::testing::Values(PacketCase{"stun_binding_request", Stun(0x00, 0x01), RtpSocketPacket::kStun},
                      PacketCase{"stun_binding_success", Stun(0x01, 0x01), RtpSocketPacket::kStun},
                      PacketCase{"stun_cut_short", Sized({0x00, 0x01, 0x00, 0x00, 0x21, 0x12, 0xA4, 0x42}, 19),
                                 RtpSocketPacket::kMedia},
                      PacketCase{"rtcp_sender_report", Sized({0x80, 0xC8, 0x00, 0x06}, 28), RtpSocketPacket::kRtcp},
                      PacketCase{"rtcp_receiver_report", Sized({0x81, 0xC9, 0x00, 0x07}, 32), RtpSocketPacket::kRtcp},
                      PacketCase{"rtp_pcma", Sized({0x80, 0x08}, 172), RtpSocketPacket::kMedia},
                      PacketCase{"rtp_pcmu_marker", Sized({0x80, 0x80}, 172), RtpSocketPacket::kMedia},
                      PacketCase{"rtp_telephone_event", Sized({0x80, 0xE5}, 16), RtpSocketPacket::kMedia},
                      PacketCase{"scrambled_rtp", Sized({0x00, 0xAC}, 173), RtpSocketPacket::kMedia},
                      PacketCase{"empty", {}, RtpSocketPacket::kMedia}),
    [](const ::testing::TestParamInfo<PacketCase>& case_info) { return std::string(case_info.param.name); });

}  // namespace
}  // namespace tellaro::wire
