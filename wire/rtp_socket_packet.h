#pragma once

#include <cstdint>
#include <span>

namespace tellaro::wire {

// What travels on an RTP socket. Only media packets are scrambled; RTCP
// (when multiplexed onto the RTP port) and STUN pass untouched both ways.
enum class RtpSocketPacket : std::uint8_t { kMedia, kRtcp, kStun };

// Tells STUN by its message-type bits and magic cookie, and RTCP by version 2
// with a payload-type byte in 192..223 (the RTP/RTCP multiplexing rule).
// Everything else, scrambled or not, counts as media.
RtpSocketPacket ClassifyRtpSocketPacket(std::span<const std::uint8_t> packet);

}  // namespace tellaro::wire
