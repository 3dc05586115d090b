/*
 * Checks TrimUnheard on one 20 ms frame at 8 kHz: it may drop at most 80 samples, and only where
 * the loss cannot be heard. A pure tone may lose a whole number of periods, provided this adds no
 * larger step at the joint and leaves the amplitude unchanged. Loud noise must stay untouched,
 * while quiet noise may be cut.
 */
#include "stack/audio_trim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "tests/stack/audio_probe.h"

namespace tellaro::stack::test {
namespace {

constexpr unsigned kRate = 8000;

int LargestStep(std::span<const std::int16_t> audio) {
  int step = 0;
  // Finds the largest jump between neighbouring samples; a splice that breaks the waveform shows
  // up as a bigger step.
  for (std::size_t i = 1; i < audio.size(); ++i) step = std::max(step, std::abs(audio[i] - audio[i - 1]));
  return step;
}

std::vector<std::int16_t> Noise(double rms, unsigned seed) {
  std::mt19937 random(seed);
  std::normal_distribution<double> noise(0.0, rms);
  std::vector<std::int16_t> out(kRate / 50);
  // Clamping keeps the Gaussian draw inside int16 range, and the fixed seed makes every run use
  // the same frame.
  for (auto& s : out) s = static_cast<std::int16_t>(std::lround(std::clamp(noise(random), -32000.0, 32000.0)));
  return out;
}

struct TrimCase {
  const char* name;
  double tone;  // Hz; 0 for noise
  bool quiet;
  bool cut;  // whether a cut goes unheard
};

class Trim : public ::testing::TestWithParam<TrimCase> {};

TEST_P(Trim, CutsOnlyWhereItGoesUnheard) {
  const TrimCase& c = GetParam();
  std::vector<std::int16_t> pcm = c.tone > 0 ? Sine(c.tone, 8000, kRate, kRate / 50) : Noise(c.quiet ? 20 : 4000, 3);
  const std::vector<std::int16_t> before = pcm;
  const std::size_t cut = TrimUnheard(pcm, 80, c.quiet, kRate);
  if (!c.cut) {
    EXPECT_EQ(cut, 0u);
    EXPECT_EQ(pcm, before);
    return;
  }
  ASSERT_GT(cut, 0u);
  ASSERT_LE(cut, 80u);
  const auto left = std::span(pcm).first(pcm.size() - cut);
  // The returned count is the number of samples dropped. The kept audio is taken as the first
  // pcm.size() - cut samples, and its last 40 samples must match the original's last 40.
  EXPECT_TRUE(std::equal(left.end() - 40, left.end(), before.end() - 40)) << "the end stays as it was";
  if (c.tone > 0) {
    const double periods = static_cast<double>(cut) * c.tone / kRate;
    // At 600 Hz a cut of 40 samples is 40 × 600 / 8000 = 3 whole periods. At 190 Hz a period is
    // about 42 samples, so a 42-sample cut gives 0.9975, which is within 0.1.
    EXPECT_NEAR(periods, std::round(periods), 0.1) << "a whole number of periods";
    EXPECT_LE(LargestStep(left), LargestStep(before) * 11 / 10);
    EXPECT_NEAR(ToneAmplitude(left, c.tone, kRate), 8000.0, 800.0);
  }
}

INSTANTIATE_TEST_SUITE_P(Pieces, Trim,
                         ::testing::Values(TrimCase{"Tone", 600.0, false, true},
                                           TrimCase{"LowTone", 190.0, false, true},
                                           TrimCase{"LoudNoise", 0.0, false, false},
                                           TrimCase{"QuietNoise", 0.0, true, true}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace tellaro::stack::test
