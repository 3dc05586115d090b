/*
 * Checks the tone generator by reading its output in 20 ms frames and measuring, inside time
 * windows, the amplitude at given frequencies and the sample peak. The parameterized cadence test
 * plays one looping two-frequency tone, checks the on and off parts of two whole periods, and then
 * checks that Stop ends it. The other tests cover DTMF digits that play once, digit volume with
 * unknown characters skipped, and Play replacing a running tone. Read turns a frame the generator
 * declines into zeros, so "nothing to play" and silence look the same to the checks.
 */
#include "stack/tone_generator.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "tests/stack/audio_probe.h"

namespace tellaro::stack {
namespace {

using test::ToneAmplitude;

constexpr unsigned kRate = ToneGenerator::kRate;
// One 20 ms frame of samples. Window counts 8 samples per millisecond, so these tests take kRate
// to be 8000, which makes kFrame 160.
constexpr std::size_t kFrame = kRate / 50;

// Reads `ms` of audio, silence where the generator has nothing.
std::vector<std::int16_t> Read(ToneGenerator& gen, int ms) {
  std::vector<std::int16_t> out;
  std::vector<std::int16_t> frame(kFrame);
  // The loop reads whole frames and rounds up. For example, the ring case asks for 2 * 6000 + 100
  // = 12100 ms, which is 605 frames.
  for (int t = 0; t < ms; t += 20) {
    if (!gen.GetFrame(frame)) std::fill(frame.begin(), frame.end(), std::int16_t{0});
    out.insert(out.end(), frame.begin(), frame.end());
  }
  return out;
}

std::span<const std::int16_t> Window(const std::vector<std::int16_t>& v, int from_ms, int to_ms) {
  // Turns milliseconds into sample offsets at 8 per ms. For example, (20, 1980) starts at sample
  // 160 and spans 15680 samples.
  return std::span(v).subspan(static_cast<std::size_t>(from_ms) * 8, static_cast<std::size_t>(to_ms - from_ms) * 8);
}

struct CadenceCase {
  const char* name;
  Tone tone;
};

// Lets gtest print a case by its name.
void PrintTo(const CadenceCase& c, std::ostream* os) { *os << c.name; }

class ToneCadence : public ::testing::TestWithParam<CadenceCase> {};

TEST_P(ToneCadence, PlaysBothFrequenciesOnTheirCadenceAndLoops) {
  const Tone tone = GetParam().tone;
  ToneGenerator gen;
  gen.Play(std::span(&tone, 1), true);
  // The read covers two full periods plus 100 ms, so the second period's off part lies wholly
  // inside the audio.
  const int period = tone.on_ms + tone.off_ms;
  const auto audio = Read(gen, 2 * period + 100);

  // Checking the period at `period` as well as at 0 shows that the generator looped into a second
  // cycle.
  for (int start : {0, period}) {
    // Trimming 20 ms at each end keeps the on/off transitions out of the amplitude measurement.
    const auto on = Window(audio, start + 20, start + tone.on_ms - 20);
    // Each of the two sines carries half the volume; their sum peaks at it.
    EXPECT_NEAR(ToneAmplitude(on, tone.freq1, kRate), tone.volume / 2.0, tone.volume * 0.02);
    EXPECT_NEAR(ToneAmplitude(on, tone.freq2, kRate), tone.volume / 2.0, tone.volume * 0.02);
    EXPECT_NEAR(test::Peak(on), tone.volume, tone.volume * 0.02);
    // The off part, trimmed by 5 ms at each side, must be exact digital silence.
    EXPECT_EQ(test::Peak(Window(audio, start + tone.on_ms + 5, start + period - 5)), 0);
  }
  // A looping tone is still busy after two periods. After Stop it is idle and GetFrame gives
  // nothing.
  EXPECT_TRUE(gen.Busy());
  gen.Stop();
  EXPECT_FALSE(gen.Busy());
  std::vector<std::int16_t> frame(kFrame);
  EXPECT_FALSE(gen.GetFrame(frame));
}

// The lambda names each instance after its case, matching PrintTo.
INSTANTIATE_TEST_SUITE_P(Tones, ToneCadence,
                         ::testing::Values(CadenceCase{"ring", {440, 480, 2000, 4000, 12288}},
                                           CadenceCase{"busy", {480, 620, 500, 500, 12288}},
                                           CadenceCase{"loud", {350, 440, 200, 100, 30000}}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(ToneGenerator, PlaysDtmfDigitsOnceWithTheDefaultVolume) {
  ToneGenerator gen;
  // From the windows below, each digit sounds for 0–100 ms and falls silent for the next 100 ms. A
  // volume of 0 is expected to mean kDefaultVolume.
  gen.PlayDigits("1#", 100, 100, 0);
  const auto audio = Read(gen, 500);

  const auto one = Window(audio, 5, 95);
  EXPECT_NEAR(ToneAmplitude(one, 697, kRate), ToneGenerator::kDefaultVolume / 2.0, 250.0);
  EXPECT_NEAR(ToneAmplitude(one, 1209, kRate), ToneGenerator::kDefaultVolume / 2.0, 250.0);
  // 941 Hz belongs to '#'. Finding little of it while '1' plays shows the digits do not overlap.
  EXPECT_LT(ToneAmplitude(one, 941, kRate), 300.0);
  EXPECT_EQ(test::Peak(Window(audio, 105, 195)), 0);
  const auto hash = Window(audio, 205, 295);
  EXPECT_NEAR(ToneAmplitude(hash, 941, kRate), ToneGenerator::kDefaultVolume / 2.0, 250.0);
  EXPECT_NEAR(ToneAmplitude(hash, 1477, kRate), ToneGenerator::kDefaultVolume / 2.0, 250.0);
  EXPECT_LT(ToneAmplitude(hash, 697, kRate), 300.0);
  // Silence after the second digit's gap, and not busy, shows that the digits play once and do not
  // loop.
  EXPECT_EQ(test::Peak(Window(audio, 305, 500)), 0);
  EXPECT_FALSE(gen.Busy());
}

TEST(ToneGenerator, DigitVolumeAndUnknownCharacters) {
  ToneGenerator gen;
  // 'x' is skipped, so '5' already sounds in the first 100 ms. A volume of 4000 splits into 2000
  // per sine.
  gen.PlayDigits("x5", 100, 100, 4000);
  const auto audio = Read(gen, 100);
  EXPECT_NEAR(ToneAmplitude(Window(audio, 5, 95), 770, kRate), 2000.0, 60.0);
  EXPECT_NEAR(ToneAmplitude(Window(audio, 5, 95), 1336, kRate), 2000.0, 60.0);

  // A string without a single known digit leaves the generator idle.
  gen.PlayDigits("xyz", 100, 100, 0);
  EXPECT_FALSE(gen.Busy());
}

TEST(ToneGenerator, PlayReplacesTheRunningTone) {
  ToneGenerator gen;
  const Tone ring{440, 480, 2000, 4000, 12288};
  // The ring tone plays for 100 ms before it is replaced.
  gen.Play(std::span(&ring, 1), true);
  Read(gen, 100);
  const Tone busy{480, 620, 500, 500, 12288};
  gen.Play(std::span(&busy, 1), false);
  const auto audio = Read(gen, 1100);
  // 620 Hz occurs only in the busy tone and 440 Hz only in the ring tone, so this shows the new
  // tone took over at once.
  EXPECT_GT(ToneAmplitude(Window(audio, 20, 480), 620, kRate), 5000.0);
  EXPECT_LT(ToneAmplitude(Window(audio, 20, 480), 440, kRate), 200.0);
  // The non-looping busy tone ends after one 500 + 500 ms period, so 1000–1100 ms is silent.
  EXPECT_EQ(test::Peak(Window(audio, 1000, 1100)), 0);
  EXPECT_FALSE(gen.Busy());
}

}  // namespace
}  // namespace tellaro::stack
