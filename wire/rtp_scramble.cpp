#include "wire/rtp_scramble.h"

#include <cstring>

namespace tellaro::wire {
namespace {

constexpr std::size_t kScrambledHeaderBytes = 2;

// Eight bytes at a time: the byte loop alone is several times slower and this
// runs on every media packet.
void XorBytes(std::span<std::uint8_t> bytes, std::uint8_t mask) {
  const std::uint64_t wide_mask = 0x0101010101010101ULL * mask;
  std::size_t i = 0;
  for (; i + sizeof wide_mask <= bytes.size(); i += sizeof wide_mask) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, sizeof word);
    word ^= wide_mask;
    std::memcpy(bytes.data() + i, &word, sizeof word);
  }
  for (; i < bytes.size(); ++i) {
    bytes[i] ^= mask;
  }
}

}  // namespace

WireResult ScrambleRtp(const WireSnapshot& settings, std::span<const std::uint8_t> packet,
                       std::span<std::uint8_t> out) {
  if (!settings.ScramblesRtp()) {
    return WireResult::Pass();
  }
  if (packet.empty()) {
    return WireResult::Drop(WireFault::kEmpty);
  }
  if (packet.size() > kMaxScrambledRtpBytes) {
    return WireResult::Drop(WireFault::kTooLong);
  }
  const std::size_t total = packet.size() + 1;
  if (out.size() < total) {
    return WireResult::Drop(WireFault::kOutputTooSmall);
  }
  const auto length = static_cast<std::uint8_t>(packet.size());
  const std::size_t body_size = packet.size() - 1;
  std::memmove(out.data() + kScrambledHeaderBytes, packet.data() + 1, body_size);
  out[0] = kScrambledRtpMarker;
  out[1] = length;
  XorBytes(out.subspan(kScrambledHeaderBytes, body_size), settings.ScrambleByte());
  return WireResult::Transformed(total);
}

WireResult UnscrambleRtp(const WireSnapshot& settings, std::span<const std::uint8_t> packet,
                         std::span<std::uint8_t> out) {
  if (!settings.ScramblesRtp()) {
    return WireResult::Pass();
  }
  if (packet.empty()) {
    return WireResult::Drop(WireFault::kEmpty);
  }
  if (packet[0] != kScrambledRtpMarker) {
    return WireResult::Drop(WireFault::kNotScrambled);
  }
  if (packet.size() < kScrambledHeaderBytes) {
    return WireResult::Drop(WireFault::kShortHeader);
  }
  const std::size_t length = packet[1];
  if (length == 0) {
    return WireResult::Drop(WireFault::kEmpty);
  }
  if (length + 1 > packet.size()) {
    return WireResult::Drop(WireFault::kLengthBeyondPacket);
  }
  if (out.size() < length) {
    return WireResult::Drop(WireFault::kOutputTooSmall);
  }
  const std::size_t body_size = length - 1;
  std::memmove(out.data() + 1, packet.data() + kScrambledHeaderBytes, body_size);
  out[0] = kRebuiltRtpFirstByte;
  XorBytes(out.subspan(1, body_size), settings.ScrambleByte());
  return WireResult::Transformed(length);
}

}  // namespace tellaro::wire
