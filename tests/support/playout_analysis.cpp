/*
 * Measures the decoded sound a receiving phone played. MeasureSilence scans it once for runs of
 * exact zero samples, and MarkerOnset slides a short window over part of it, using the Goertzel
 * filter in Amplitude to find where a marker tone first reaches half its peak. Both work on one
 * mono buffer of 16-bit samples at the given rate and keep no state between calls.
 */
#include "support/playout_analysis.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace tellaro::testing {

namespace {

// A Goertzel filter for one frequency: the recurrence runs over the samples, and the last two
// states give the squared magnitude at `hz`. Scaling by 2/N turns that into the sine's amplitude
// in sample units.
double Amplitude(std::span<const std::int16_t> samples, double hz, unsigned rate) {
  const double coefficient = 2 * std::cos(2 * std::numbers::pi * hz / rate);
  double s1 = 0;
  double s2 = 0;
  for (const std::int16_t x : samples) {
    const double s0 = x + coefficient * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  // Rounding can make the squared magnitude slightly negative; clamping to zero keeps sqrt from
  // returning NaN.
  return 2 * std::sqrt(std::max(s1 * s1 + s2 * s2 - coefficient * s1 * s2, 0.0)) / static_cast<double>(samples.size());
}

}  // namespace

SilenceFigures MeasureSilence(std::span<const std::int16_t> played, unsigned rate) {
  SilenceFigures figures;
  // Returning early also keeps `seconds` below from being zero.
  if (played.empty()) return figures;
  const auto ms = [rate](std::size_t samples) { return 1000.0 * static_cast<double>(samples) / rate; };
  std::size_t silent = 0;
  std::size_t run = 0;
  const auto end_run = [&] {
    // At 8000 Hz, 12 ms is 96 samples. A run of 96 zeros counts as silent time and as one gap; a
    // run of 95 counts as neither. A run of 200 ms adds to the silent share and to the longest
    // gap, but not to `gaps`.
    if (ms(run) >= 12) {
      silent += run;
      if (ms(run) <= 100) ++figures.gaps;
      figures.longest_gap_ms = std::max(figures.longest_gap_ms, ms(run));
    }
    run = 0;
  };
  for (const std::int16_t sample : played) {
    if (sample == 0) {
      ++run;
    } else {
      end_run();
    }
  }
  // A buffer that ends in silence has its last run closed here.
  end_run();
  const double seconds = static_cast<double>(played.size()) / rate;
  figures.gaps_per_second = figures.gaps / seconds;
  figures.silent_percent = 100.0 * static_cast<double>(silent) / static_cast<double>(played.size());
  return figures;
}

std::optional<double> MarkerOnset(std::span<const std::int16_t> played, unsigned rate, double marker_hz,
                                  std::size_t from, std::size_t length, double least_amplitude) {
  // At 48000 Hz the window is 240 samples, at 8000 Hz it is 40.
  const std::size_t window = rate / 200;  // 5 ms
  if (from >= played.size()) return std::nullopt;
  length = std::min(length, played.size() - from);
  if (length < window) return std::nullopt;
  std::vector<double> amplitudes;
  // The window moves one sample at a time, so the onset is found to the sample.
  for (std::size_t at = from; at + window <= from + length; ++at) {
    amplitudes.push_back(Amplitude(played.subspan(at, window), marker_hz, rate));
  }
  const double loudest = *std::max_element(amplitudes.begin(), amplitudes.end());
  if (loudest < least_amplitude) return std::nullopt;
  const auto first = std::find_if(amplitudes.begin(), amplitudes.end(), [&](double a) { return a >= loudest / 2; });
  // The window is half full of the tone when it shows half its amplitude.
  return static_cast<double>(from) + static_cast<double>(first - amplitudes.begin()) +
         static_cast<double>(window) / 2.0;
}

}  // namespace tellaro::testing
