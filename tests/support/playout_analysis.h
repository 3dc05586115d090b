// Figures of what a receiving phone played: its silent gaps, and when the
// far end's tone markers came out.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace tellaro::testing {

struct SilenceFigures {
  // Runs of exact digital silence from 12 to 100 ms (a frame or a few lost and not concealed).
  int gaps = 0;
  double gaps_per_second = 0;
  // Share of the time, in percent, spent in runs of silence of 12 ms or more (of any length).
  double silent_percent = 0;
  double longest_gap_ms = 0;
};

SilenceFigures MeasureSilence(std::span<const std::int16_t> played, unsigned rate);

// Where in `played` the first marker tone at `marker_hz` starts, searching
// `length` samples from `from`: the sample at which a short window holds half
// the loudest marker amplitude found there. Nullopt when no marker is that loud.
std::optional<double> MarkerOnset(std::span<const std::int16_t> played, unsigned rate, double marker_hz,
                                  std::size_t from, std::size_t length, double least_amplitude);

}  // namespace tellaro::testing
