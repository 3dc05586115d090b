// The far end's side of a call-quality measurement: speech (espeak-ng,
// narrowed by sox to the telephone band) over a low noise floor, so that the
// source itself never holds digital silence, with a short tone marker at the
// start of every second for timing what a receiver plays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tellaro::testing {

inline constexpr unsigned kFarEndRate = 8000;
// One marker per second, this long, at this frequency (above the speech's band).
inline constexpr std::size_t kMarkerSpacing = kFarEndRate;
inline constexpr std::size_t kMarkerLength = kFarEndRate * 30 / 1000;
inline constexpr double kMarkerHz = 3600;
inline constexpr int kMarkerAmplitude = 12000;

struct FarEndSignal {
  // 8 kHz mono; a marker starts at every multiple of kMarkerSpacing.
  std::vector<std::int16_t> samples;
  // Why it could not be made; empty when it was.
  std::string error;
};

// `seconds` of the signal, made with espeak-ng and sox in `folder`.
FarEndSignal MakeFarEndSignal(const std::string& folder, unsigned seconds);

}  // namespace tellaro::testing
