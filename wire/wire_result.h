#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tellaro::wire {

// What the transport does with a datagram after a transform was asked for.
enum class WireAction : std::uint8_t {
  kPass,         // use the input as it is
  kTransformed,  // use the first `size` bytes of the output buffer
  kDrop,         // neither: `fault` says why
};

enum class WireFault : std::uint8_t {
  kNone,
  kNoKey,               // signalling needs an RC4 key and the key is empty
  kOutputTooSmall,      // the result does not fit the output buffer
  kTooLong,             // the result cannot be stated in its length field
  kEmpty,               // nothing to transform
  kShortHeader,         // received datagram ends inside its header
  kLengthBeyondPacket,  // a received length points past the datagram's end
  kNotScrambled,        // received RTP does not carry the scrambled marker
};

struct WireResult {
  WireAction action = WireAction::kPass;
  WireFault fault = WireFault::kNone;
  std::size_t size = 0;

  static WireResult Pass() { return {}; }
  static WireResult Transformed(std::size_t bytes) { return {WireAction::kTransformed, WireFault::kNone, bytes}; }
  static WireResult Drop(WireFault why) { return {WireAction::kDrop, why, 0}; }

  bool operator==(const WireResult&) const = default;
};

// Short English text for a log line.
std::string_view Describe(WireFault fault);

}  // namespace tellaro::wire
