/*
 * Builds the far end's test signal. espeak-ng speaks a fixed text into a wav in `folder`, and sox
 * low-passes it and resamples it to the far-end rate. The result is looped to the requested
 * length, with Gaussian noise added and a cosine marker laid over the start of every second. A
 * failed tool step returns early with a reason in error and no samples.
 */
#include "support/far_end_signal.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>
#include <random>

#include "support/wav_file.h"
#include "tests/service/child_process.h"

namespace tellaro::testing {

namespace {

constexpr char kText[] =
    "The quick brown fox jumps over the lazy dog. A call that stutters is the product failing. "
    "Please hold the line while we connect your call to the number you have dialled. "
    "Your balance is twelve dollars and fifty cents. Thank you for calling, and have a pleasant day. "
    "Seven hundred and forty two, eight thousand and six, nine, three, one.";

// Runs `program` to its end; false when it could not or failed.
bool Run(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder) {
  // The child's output goes to files in folder; success needs a started process that exits with
  // status 0 within 120 seconds.
  const pid_t pid = service::testing::spawn_process(program, arguments, folder + "/signal.out", folder + "/signal.err");
  return pid > 0 && service::testing::wait_process(pid, std::chrono::seconds(120)) == 0;
}

}  // namespace

FarEndSignal MakeFarEndSignal(const std::string& folder, unsigned seconds) {
  FarEndSignal signal;
  const std::string spoken = folder + "/spoken.wav";
  const std::string speech = folder + "/speech.wav";
  if (!Run("espeak-ng", {"-s", "150", "-w", spoken, kText}, folder)) {
    signal.error = "needs espeak-ng";
    return signal;
  }
  // Below the markers' band, in the far end's rate, a little quieter than full scale.
  if (!Run("sox",
           {spoken, "-b", "16", "-c", "1", speech, "sinc", "-3000", "rate", std::to_string(kFarEndRate), "vol", "0.6"},
           folder)) {
    signal.error = "needs sox";
    return signal;
  }
  const WavFile wav = ReadWav(speech);
  if (!wav.ok || wav.samples.empty()) {
    signal.error = "sox made no speech";
    return signal;
  }
  // A fixed seed, so each call adds the same noise sequence, with standard deviation 40 in sample
  // units.
  std::mt19937 noise(1);
  std::normal_distribution<double> floor(0.0, 40.0);
  signal.samples.resize(static_cast<std::size_t>(seconds) * kFarEndRate);
  for (std::size_t i = 0; i < signal.samples.size(); ++i) {
    // The speech loops from its start when `seconds` outlasts it.
    double value = wav.samples[i % wav.samples.size()] + floor(noise);
    const std::size_t in_second = i % kMarkerSpacing;
    // kMarkerLength is 240 samples, 30 ms at 8 kHz. At in_second 0 the cosine is 1, so a speech
    // sample of 20000 becomes 0.3 × 20000 + 12000 = 18000.
    if (in_second < kMarkerLength) {
      // Starts at its peak, so that its onset is sharp; the speech under it stays.
      value = 0.3 * value + kMarkerAmplitude * std::cos(2 * std::numbers::pi * kMarkerHz *
                                                        static_cast<double>(in_second) / kFarEndRate);
    }
    // Clamped before the cast, because speech plus noise plus the marker can exceed the int16
    // range.
    signal.samples[i] = static_cast<std::int16_t>(std::clamp(value, -32767.0, 32767.0));
  }
  return signal;
}

}  // namespace tellaro::testing
