// Takes a stretch out of decoded audio where doing so goes unheard: any
// stretch of a quiet piece, or a whole number of pitch periods of a
// periodic one (a voiced sound, a tone), found where the audio after the
// cut matches the audio before it. The cut's edges are faded over 2.5 ms.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tellaro::stack {

// Takes up to `most` samples out of the start of `pcm` (sampled at `rate`),
// which is `quiet` or not; returns how many, 0 when no cut would go
// unheard. What is left starts at the front of `pcm`.
std::size_t TrimUnheard(std::span<std::int16_t> pcm, std::size_t most, bool quiet, unsigned rate);

}  // namespace tellaro::stack
