/*
 * Takes a stretch out of the front of a decoded frame. A quiet frame loses up to `most` samples
 * but always keeps one fade length. A loud frame loses the lag, searched from the shortest allowed
 * period up to `most`, at which its opening 5 ms best repeats. Likeness scores each lag, and only
 * a score above kPeriodic counts. The samples before the cut are cross-faded into those after it,
 * and the tail is moved up behind them.
 */
#include "stack/audio_trim.h"

#include <algorithm>
#include <cmath>

namespace tellaro::stack {

namespace {

constexpr unsigned kFadeDivisor = 400;       // 2.5 ms
constexpr unsigned kMatchDivisor = 200;      // compared over 5 ms
constexpr unsigned kMinPeriodDivisor = 400;  // periods of 2.5 ms (400 Hz) and longer
constexpr double kPeriodic = 0.9;            // normalised correlation that counts as the same

// How alike the `length` samples at `a` and at `b` are, -1 to 1.
double Likeness(std::span<const std::int16_t> pcm, std::size_t a, std::size_t b, std::size_t length) {
  double ab = 0.0;
  double aa = 0.0;
  double bb = 0.0;
  for (std::size_t i = 0; i < length; ++i) {
    const double x = pcm[a + i];
    const double y = pcm[b + i];
    ab += x * y;
    aa += x * x;
    bb += y * y;
  }
  // Silence on either side scores 0, below kPeriodic, so it never matches and the division never
  // sees zero.
  return aa > 0.0 && bb > 0.0 ? ab / std::sqrt(aa * bb) : 0.0;
}

}  // namespace

std::size_t TrimUnheard(std::span<std::int16_t> pcm, std::size_t most, bool quiet, unsigned rate) {
  const std::size_t fade = rate / kFadeDivisor;
  const std::size_t match = rate / kMatchDivisor;
  std::size_t cut = 0;
  if (quiet) {
    // At 8000 Hz fade is 20: a quiet 160-sample frame with `most` 200 loses 140 samples and keeps
    // 20 for the fade.
    cut = pcm.size() >= fade ? std::min(most, pcm.size() - fade) : 0;
  } else if (pcm.size() > match) {
    double best = kPeriodic;
    const std::size_t longest = std::min(most, pcm.size() - match);
    for (std::size_t k = rate / kMinPeriodDivisor; k <= longest; ++k) {
      const double likeness = Likeness(pcm, 0, k, match);
      if (likeness > best) {
        best = likeness;
        cut = k;
      }
    }
  }
  if (cut == 0) return 0;
  for (std::size_t i = 0; i < fade; ++i) {
    // Weights run from 1/(fade+1) up to fade/(fade+1), so both ends blend and neither side is
    // taken whole.
    const float w = static_cast<float>(i + 1) / static_cast<float>(fade + 1);
    pcm[i] = static_cast<std::int16_t>(
        std::lround(static_cast<float>(pcm[i]) * (1.0f - w) + static_cast<float>(pcm[i + cut]) * w));
  }
  std::copy(pcm.begin() + static_cast<std::ptrdiff_t>(cut + fade), pcm.end(),
            pcm.begin() + static_cast<std::ptrdiff_t>(fade));
  return cut;
}

}  // namespace tellaro::stack
