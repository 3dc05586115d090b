// A call-quality measurement on a bad network: a far end sends one G.711
// signal (speech, noise floor, a tone marker every second) in two calls at
// once, each through its own impairment link with the same seed, to this
// phone's receiving media path (the stack's endpoint, call audio, bridge and
// sound device, as in the phone) and, optionally, to baresip (with its plc
// module, playing through ALSA to a sound server of the lab's own, whose sink
// is recorded). Both receivers then see the same packets lost, delayed and
// reordered, and what each one played is measured the same way.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/far_end_signal.h"
#include "support/impairment.h"
#include "support/playout_analysis.h"

namespace tellaro::testing {

// What one receiver played, on the steady clock.
struct Playout {
  std::vector<std::int16_t> samples;  // kFarEndRate, mono
  // When samples[0] came out.
  std::chrono::steady_clock::time_point start;
};

// Marker k's delay: when it came out minus when the far end sent it.
struct MarkerDelay {
  double sent_s = 0;  // since the signal started
  double delay_ms = 0;
};

struct ReceiverFigures {
  SilenceFigures silence;
  std::vector<MarkerDelay> delays;
  // Over the markers found: mean and max - min.
  double mean_delay_ms = 0;
  double delay_spread_ms = 0;
  // The 95th percentile minus the 5th: how far the delay moved for more
  // than a moment, leaving out the odd marker a single late packet held up.
  double delay_held_spread_ms = 0;
};

// How long after `calm_s` the delay settled within `tolerance_ms` of
// `clean_ms` for good: the time from `calm_s` to the first marker from which
// every later one is that close. Nullopt when it never settled.
std::optional<double> SettledAfter(const std::vector<MarkerDelay>& delays, double calm_s, double clean_ms,
                                   double tolerance_ms);

class CallQualityLab {
 public:
  struct Options {
    bool with_baresip = false;
    std::uint64_t seed = 29;
  };
  explicit CallQualityLab(Options options);
  ~CallQualityLab();
  CallQualityLab(const CallQualityLab&) = delete;
  CallQualityLab& operator=(const CallQualityLab&) = delete;

  // Why the lab cannot run here ("" when it can): root, the network lab,
  // espeak-ng and sox, and with baresip baresip, pulseaudio and parec.
  static std::string Missing(bool with_baresip);

  // Builds the network, starts the receivers and calls both; the far end
  // sends nothing until Play.
  ::testing::AssertionResult Connect(const FarEndSignal& signal);
  // Sets what both links do to the far end's RTP from the next packet on;
  // with `seed` both patterns start again.
  ::testing::AssertionResult Impair(const Impairment& impairment, std::optional<std::uint64_t> seed = {});
  // Sends `seconds` of the signal at real time. `at_second` runs once at
  // each whole second of the signal (0 first), e.g. to change the impairment.
  ::testing::AssertionResult Play(unsigned seconds, const std::function<void(unsigned second)>& at_second = {});

  // Figures over the signal from `from_s` to `to_s` (seconds since it started).
  ReceiverFigures Phone(double from_s, double to_s) const;
  ReceiverFigures Baresip(double from_s, double to_s) const;

  // Packets the far end's RTP to this phone, and to baresip, lost on the way.
  std::uint64_t PhoneLinkDropped() const;

 private:
  struct Parts;
  ReceiverFigures Figures(const Playout& playout, double from_s, double to_s) const;

  Options options_;
  std::unique_ptr<Parts> parts_;
};

}  // namespace tellaro::testing
