/*
 * Maps each WireFault to a short fixed English phrase for log lines; the views point at string
 * literals, so callers can keep them indefinitely.
 */
#include "wire/wire_result.h"

namespace tellaro::wire {

std::string_view Describe(WireFault fault) {
  switch (fault) {
    case WireFault::kNone: return "no fault";
    case WireFault::kNoKey: return "no signalling key (empty password)";
    case WireFault::kOutputTooSmall: return "result does not fit the buffer";
    case WireFault::kTooLong: return "too long for the length field";
    case WireFault::kEmpty: return "empty packet";
    case WireFault::kShortHeader: return "shorter than its header";
    case WireFault::kLengthBeyondPacket: return "length field beyond the packet";
    case WireFault::kNotScrambled: return "not a scrambled RTP packet";
  }
  // Reached only for a value matching no enumerator, such as an out-of-range byte cast to
  // WireFault.
  return "unknown fault";
}

}  // namespace tellaro::wire
