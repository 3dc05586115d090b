// How a call's received audio fares: for a call-quality indicator, tests
// and benchmarks.
#pragma once

#include <cstdint>

namespace tellaro::stack {

struct ReceiveStats {
  // Delay the playout buffer adds: how far behind the quickest packet's
  // arrival the audio plays now (smoothed over about 200 ms), and where the
  // buffer steers it.
  double delay_ms = 0.0;
  double target_delay_ms = 0.0;
  double jitter_ms = 0.0;  // interarrival jitter as RFC 3550 computes it
  std::uint64_t packets_received = 0;
  std::uint64_t packets_lost = 0;       // never arrived
  std::uint64_t packets_late = 0;       // arrived after their turn, dropped
  std::uint64_t packets_duplicate = 0;  // dropped
  std::uint64_t restarts = 0;           // the far end's time line started afresh (new source, jump)
  std::uint64_t frames_played = 0;      // 20 ms frames handed to the bridge
  std::uint64_t frames_concealed = 0;   // made up for missing audio
  std::uint64_t frames_inserted = 0;    // made up to lengthen the delay
  double shortened_ms = 0.0;            // taken out by time scaling to shorten the delay
};

}  // namespace tellaro::stack
