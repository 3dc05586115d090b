// Lost frames of every codec through the receive path, on a virtual clock:
// short losses are bridged with the voice itself, long ones fade to comfort
// noise at the far end's background level, neither leaves digital silence,
// and the voice joins on without a click.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "tests/stack/audio_probe.h"
#include "tests/stack/virtual_link.h"

namespace tellaro::stack::test {
namespace {

struct CodecCase {
  const char* test_name;
  const char* id;
};

void PrintTo(const CodecCase& codec, std::ostream* out) { *out << codec.id; }

const CodecCase kCodecs[] = {
    {"PCMU", "PCMU/8000/1"},       {"PCMA", "PCMA/8000/1"},       {"G722", "G722/8000/1"},
    {"G726_32", "G726-32/8000/1"}, {"G729", "G729/8000/1"},       {"GSM", "GSM/8000/1"},
    {"Speex8k", "speex/8000/1"},   {"Speex16k", "speex/16000/1"}, {"Speex32k", "speex/32000/1"},
};

constexpr double kLinkMs = 30.0;

struct Lossy {
  explicit Lossy(const CodecCase& codec, Talker::Pauses pauses)
      : info(CodecById(codec.id).Info()),
        talker(info.sample_rate, pauses),
        far_end(CodecById(codec.id), [this] { return talker.Next(); }) {
    Configure(path, {&CodecById(codec.id)}, info.sample_rate);
  }
  // Sends `seconds` of the talker, losing the packets in `lost`.
  Listening Run(double seconds, const std::set<std::size_t>& lost) {
    const auto arrivals = Send(far_end, seconds + 1, [&](std::size_t n) -> std::optional<double> {
      if (lost.contains(n)) return std::nullopt;
      return kLinkMs;
    });
    return Listen(path, arrivals, info.sample_rate, seconds * 1000.0);
  }
  std::span<const std::int16_t> Frames(const Listening& heard, std::size_t first, std::size_t count) const {
    const std::size_t frame = info.sample_rate / 50;
    return std::span(heard.heard).subspan(first * frame, count * frame);
  }

  const CodecInfo info;
  Talker talker;
  FarEnd far_end;
  ReceivePath path;
};

int LargestStep(std::span<const std::int16_t> audio) {
  int step = 0;
  for (std::size_t i = 1; i < audio.size(); ++i) step = std::max(step, std::abs(audio[i] - audio[i - 1]));
  return step;
}

class Concealment : public ::testing::TestWithParam<CodecCase> {};

// A voice without pauses loses single frames and bursts of up to 100 ms.
TEST_P(Concealment, ShortLossesAreBridgedWithTheVoiceAndJoinWithoutAClick) {
  Lossy call(GetParam(), Talker::Pauses::kNone);
  std::set<std::size_t> lost;
  std::size_t n = 100;
  for (std::size_t burst : {1, 2, 1, 3, 1, 4, 1, 5, 1, 2, 1, 3, 1, 4, 1, 5}) {
    for (std::size_t i = 0; i < burst; ++i) lost.insert(n + i);
    n += 23;
  }
  const Listening heard = call.Run(10, lost);
  // G.726 may also conceal a frame or two its decoder got wrong after a loss.
  ASSERT_GE(heard.frames.back().frames_concealed, lost.size());
  ASSERT_LE(heard.frames.back().frames_concealed, lost.size() + 16);

  const auto after_start = std::span(heard.heard).subspan(call.info.sample_rate);
  EXPECT_LT(LongestSilenceMs(after_start, call.info.sample_rate), 2.0);
  const std::size_t frame = call.info.sample_rate / 50;
  const int clean_step = LargestStep(call.Frames(heard, 50, 45));
  std::size_t runs = 0;
  for (std::size_t i = 1; i + 1 < heard.frames.size(); ++i) {
    if (!heard.Concealed(i) || heard.Concealed(i - 1)) continue;
    ++runs;
    std::size_t length = 0;
    while (heard.Concealed(i + length)) ++length;
    const double before = Rms(call.Frames(heard, i - 2, 2));
    const double made_up = Rms(call.Frames(heard, i, std::min<std::size_t>(length, 3)));
    EXPECT_GT(made_up, before * 0.25) << "frame " << i << ": the voice goes on, not just noise";
    // 5 ms either side of where decoded audio comes back.
    const std::size_t join = (i + length) * frame;
    EXPECT_LE(LargestStep(std::span(heard.heard).subspan(join - frame / 4, frame / 2)), clean_step * 3 / 2)
        << "join after frame " << i;
  }
  EXPECT_GE(runs, 16u);
}

// A second lost in the middle of a talker with a background of room noise.
TEST_P(Concealment, LongLossFadesToComfortNoiseAtTheBackgroundLevel) {
  Lossy call(GetParam(), Talker::Pauses::kNoisy);
  std::set<std::size_t> lost;
  for (std::size_t n = 250; n < 300; ++n) lost.insert(n);
  const Listening heard = call.Run(8, lost);
  std::size_t first = 0;
  while (first < heard.frames.size() && !heard.Concealed(first)) ++first;
  ASSERT_LT(first, heard.frames.size());
  // From 120 ms on only comfort noise is left; the talker's background has an RMS of 30.
  const auto noise = call.Frames(heard, first + 6, 40);
  EXPECT_GT(Rms(noise), 10.0);
  EXPECT_LT(Rms(noise), 90.0);
  EXPECT_LT(LongestSilenceMs(call.Frames(heard, first, 50), call.info.sample_rate), 2.0);
}

INSTANTIATE_TEST_SUITE_P(Codecs, Concealment, ::testing::ValuesIn(kCodecs),
                         [](const auto& param_info) { return std::string(param_info.param.test_name); });

}  // namespace
}  // namespace tellaro::stack::test
