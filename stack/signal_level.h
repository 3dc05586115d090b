#pragma once

#include <cstdint>
#include <span>

namespace tellaro::stack {

// Loudness of one frame on the 0..255 scale the level meters show: the mean
// absolute sample value put through the mu-law segment curve, so the scale is
// logarithmic (silence 0, speech around 40..90, a full-scale sine about 125).
std::uint8_t SignalLevel(std::span<const std::int16_t> frame);

}  // namespace tellaro::stack
