#pragma once

#include <cstdint>
#include <span>

struct SpeexResamplerState_;

namespace tellaro::stack {

// Converts a mono 16-bit stream between two sample rates (speexdsp). Frames
// are 20 ms on both sides, so the sizes are fixed by the two rates.
class Resampler {
 public:
  // `quality` is speexdsp's 0..10 scale.
  Resampler(unsigned in_rate, unsigned out_rate, int quality = 5);
  ~Resampler();
  Resampler(const Resampler&) = delete;
  Resampler& operator=(const Resampler&) = delete;

  // Resamples `in` (in_rate/50 samples) into `out` (out_rate/50 samples).
  // Whatever the filter could not produce yet is filled with silence.
  void Process(std::span<const std::int16_t> in, std::span<std::int16_t> out);

 private:
  SpeexResamplerState_* state_;
};

}  // namespace tellaro::stack
