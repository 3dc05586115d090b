#include "wire/rtp_socket_packet.h"

#include <cstddef>

namespace tellaro::wire {
namespace {

constexpr std::size_t kStunHeaderBytes = 20;
constexpr std::uint8_t kStunCookie[4] = {0x21, 0x12, 0xA4, 0x42};
constexpr std::uint8_t kRtcpFirstPayloadType = 192;
constexpr std::uint8_t kRtcpLastPayloadType = 223;

bool IsStun(std::span<const std::uint8_t> packet) {
  if (packet.size() < kStunHeaderBytes || (packet[0] & 0xC0U) != 0) {
    return false;
  }
  const std::size_t body = (std::size_t{packet[2]} << 8) | packet[3];
  return body % 4 == 0 && packet[4] == kStunCookie[0] && packet[5] == kStunCookie[1] && packet[6] == kStunCookie[2] &&
         packet[7] == kStunCookie[3];
}

bool IsRtcp(std::span<const std::uint8_t> packet) {
  return packet.size() >= 2 && (packet[0] >> 6) == 2 && packet[1] >= kRtcpFirstPayloadType &&
         packet[1] <= kRtcpLastPayloadType;
}

}  // namespace

RtpSocketPacket ClassifyRtpSocketPacket(std::span<const std::uint8_t> packet) {
  if (IsStun(packet)) {
    return RtpSocketPacket::kStun;
  }
  if (IsRtcp(packet)) {
    return RtpSocketPacket::kRtcp;
  }
  return RtpSocketPacket::kMedia;
}

}  // namespace tellaro::wire
