#include "stack/signal_level.h"

#include <spandsp/telephony.h>
#include <spandsp/bit_operations.h>
#include <spandsp/g711.h>

#include <algorithm>
#include <cstdlib>

namespace tellaro::stack {

std::uint8_t SignalLevel(std::span<const std::int16_t> frame) {
  if (frame.empty()) return 0;
  std::uint64_t sum = 0;
  for (std::int16_t s : frame) sum += static_cast<std::uint64_t>(std::abs(static_cast<int>(s)));
  auto mean = static_cast<int>(std::min<std::uint64_t>(sum / frame.size(), 32767));
  // A positive value's mu-law code runs from 0xFF (zero) down to 0x80 (full scale).
  return static_cast<std::uint8_t>(linear_to_ulaw(mean) ^ 0xFF);
}

}  // namespace tellaro::stack
