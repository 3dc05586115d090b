// Call quality on a bad network, this phone beside baresip: one far end sends
// the same G.711 signal (speech, noise floor, a tone marker every second) to
// both through identically seeded impairment links, and what each one played
// is measured the same way. Needs root (network namespaces), espeak-ng, sox,
// baresip, pulseaudio and parec; skipped with the reason otherwise.
//
// TELLARO_QUALITY_SECONDS=N caps every run at N seconds of signal, for a
// quick look; by default the loss and jitter runs take a minute and the clean
// link five.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "support/call_quality_lab.h"
#include "support/temp_folder.h"

namespace tellaro::testing {
namespace {

using namespace std::chrono_literals;

unsigned RunSeconds(unsigned full) {
  const char* cap = std::getenv("TELLARO_QUALITY_SECONDS");
  return cap != nullptr && std::atoi(cap) > 0 ? std::min(full, static_cast<unsigned>(std::atoi(cap))) : full;
}

// A lab with both receivers called, or the benchmark skipped with the reason.
bool Ready(benchmark::State& state, CallQualityLab& lab, const TempFolder& folder, unsigned seconds) {
  const std::string missing = CallQualityLab::Missing(true);
  if (!missing.empty()) {
    state.SkipWithError(missing.c_str());
    return false;
  }
  const FarEndSignal signal = MakeFarEndSignal(folder.path(), seconds + 5);
  if (!signal.error.empty()) {
    state.SkipWithError(signal.error.c_str());
    return false;
  }
  const ::testing::AssertionResult connected = lab.Connect(signal);
  if (!connected) state.SkipWithError(connected.message());
  return static_cast<bool>(connected);
}

void Report(benchmark::State& state, const std::string& who, const ReceiverFigures& figures) {
  state.counters[who + "_gaps_per_s"] = figures.silence.gaps_per_second;
  state.counters[who + "_silent_pct"] = figures.silence.silent_percent;
  state.counters[who + "_longest_gap_ms"] = figures.silence.longest_gap_ms;
}

// Random loss of `percent` of the far end's packets.
void BM_RandomLoss(benchmark::State& state) {
  const unsigned seconds = RunSeconds(60);
  TempFolder folder;
  CallQualityLab lab({.with_baresip = true});
  if (!Ready(state, lab, folder, seconds)) return;
  Impairment loss;
  loss.loss = static_cast<double>(state.range(0)) / 100;
  for (auto _ : state) {
    lab.Impair(loss);
    lab.Play(seconds);
  }
  Report(state, "phone", lab.Phone(1, seconds));
  Report(state, "baresip", lab.Baresip(1, seconds));
}
BENCHMARK(BM_RandomLoss)->Arg(3)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond);

// Gilbert-Elliott loss: about 7 % in bursts of about 4 packets (80 ms).
// short_gaps: silent gaps no longer than such a burst plus 20 ms (12-100 ms).
void BM_BurstyLoss(benchmark::State& state) {
  const unsigned seconds = RunSeconds(60);
  TempFolder folder;
  CallQualityLab lab({.with_baresip = true});
  if (!Ready(state, lab, folder, seconds)) return;
  for (auto _ : state) {
    lab.Impair(Impairment::Bursts(0.07, 4));
    lab.Play(seconds);
  }
  for (const auto& [who, figures] : {std::pair{std::string("phone"), lab.Phone(1, seconds)},
                                     std::pair{std::string("baresip"), lab.Baresip(1, seconds)}}) {
    Report(state, who, figures);
    state.counters[who + "_short_gaps"] = figures.silence.gaps;
  }
}
BENCHMARK(BM_BurstyLoss)->Iterations(1)->Unit(benchmark::kSecond);

// A clean link: the playout delay (marker played minus marker sent) and how
// much it moves over the call.
void BM_CleanLinkDelay(benchmark::State& state) {
  const unsigned seconds = RunSeconds(300);
  // A buffer starts with a margin of its own before it has seen the link;
  // flat means flat once it has.
  constexpr unsigned kSettle = 10;
  TempFolder folder;
  CallQualityLab lab({.with_baresip = true});
  if (!Ready(state, lab, folder, seconds)) return;
  for (auto _ : state) lab.Play(seconds);
  for (const bool phone : {true, false}) {
    const std::string who = phone ? "phone" : "baresip";
    const auto figures = [&](double from, double to) { return phone ? lab.Phone(from, to) : lab.Baresip(from, to); };
    const ReceiverFigures start = figures(1, kSettle);
    const ReceiverFigures steady = figures(kSettle, seconds);
    state.counters[who + "_start_delay_ms"] = start.mean_delay_ms;
    state.counters[who + "_delay_ms"] = steady.mean_delay_ms;
    state.counters[who + "_delay_spread_ms"] = steady.delay_spread_ms;
    state.counters[who + "_delay_held_spread_ms"] = steady.delay_held_spread_ms;
    state.counters[who + "_gaps_per_s"] = figures(1, seconds).silence.gaps_per_second;
  }
}
BENCHMARK(BM_CleanLinkDelay)->Iterations(1)->Unit(benchmark::kSecond);

// A third of the run clean, a third with 40 +- 20 ms of jitter (packets
// reorder), a third calm again: the silent gaps the jitter added per second,
// and how long after it stopped the delay was back within 20 ms of the clean
// third's for good (the rest of the run when it never was).
void BM_JitterThenCalm(benchmark::State& state) {
  const unsigned seconds = RunSeconds(60);
  const unsigned jitter_from = seconds / 3;
  const unsigned calm_from = 2 * seconds / 3;
  TempFolder folder;
  CallQualityLab lab({.with_baresip = true});
  if (!Ready(state, lab, folder, seconds)) return;
  Impairment jitter;
  jitter.delay = 40ms;
  jitter.jitter = 20ms;
  for (auto _ : state) {
    lab.Play(seconds, [&](unsigned second) {
      if (second == jitter_from) lab.Impair(jitter);
      if (second == calm_from) lab.Impair(Impairment{});
    });
  }
  for (const bool phone : {true, false}) {
    const std::string who = phone ? "phone" : "baresip";
    const auto figures = [&](double from, double to) { return phone ? lab.Phone(from, to) : lab.Baresip(from, to); };
    const ReceiverFigures clean = figures(1, jitter_from);
    const ReceiverFigures jittered = figures(jitter_from, calm_from);
    const ReceiverFigures calm = figures(calm_from, seconds);
    state.counters[who + "_extra_gaps_per_s"] = jittered.silence.gaps_per_second - clean.silence.gaps_per_second;
    state.counters[who + "_jitter_delay_ms"] = jittered.mean_delay_ms;
    const std::optional<double> settled = SettledAfter(calm.delays, calm_from, clean.mean_delay_ms, 20);
    state.counters[who + "_settle_s"] = settled ? *settled : static_cast<double>(seconds - calm_from);
  }
}
BENCHMARK(BM_JitterThenCalm)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace tellaro::testing

BENCHMARK_MAIN();
