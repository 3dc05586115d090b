#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "wire/wire_cipher_settings.h"
#include "wire/wire_result.h"

namespace tellaro::wire {

// A scrambled RTP packet of N bytes: 0x00, N, then bytes 1..N-1 of the packet
// XORed with the scrambling byte. Byte 0 of the packet is not carried; the
// receiver rebuilds it as 0x80 (version 2, no padding, extension or CSRC).
inline constexpr std::size_t kMaxScrambledRtpBytes = 255;
inline constexpr std::uint8_t kScrambledRtpMarker = 0x00;
inline constexpr std::uint8_t kRebuiltRtpFirstByte = 0x80;

// Outgoing RTP. With media mode off: kPass. Otherwise writes the N + 1
// scrambled bytes into `out`, or drops a packet that is empty, longer than
// the length byte can state (it is never sent cut short), or larger than
// `out`. `out` may overlap `packet` in any way.
WireResult ScrambleRtp(const WireSnapshot& settings, std::span<const std::uint8_t> packet, std::span<std::uint8_t> out);

// Incoming RTP. With media mode off: kPass. Otherwise rebuilds the N-byte
// packet stated by the length byte into `out` (bytes after it are ignored),
// or drops a packet that is not scrambled (first byte not 0x00), ends inside
// its two-byte header, states length 0, states more bytes than it carries,
// or does not fit `out`. `out` may overlap `packet` in any way.
WireResult UnscrambleRtp(const WireSnapshot& settings, std::span<const std::uint8_t> packet,
                         std::span<std::uint8_t> out);

}  // namespace tellaro::wire
