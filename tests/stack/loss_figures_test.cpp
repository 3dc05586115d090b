// The loss figures of the receive path on a virtual clock, counted as the
// quality benchmarks count them: silent gaps are runs of exact digital
// silence of 12 to 100 ms. Over G.711 with a talker whose pauses are room
// noise every gap is the receive path's. A talker whose pauses are digital
// silence (as text-to-speech makes), over G.726, which decodes that silence
// to exact zeros, may gain no more gaps from the losses than the goal allows.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "tests/stack/virtual_link.h"

namespace tellaro::stack::test {
namespace {

constexpr unsigned kRate = 8000;
constexpr double kSeconds = 120.0;
constexpr double kLinkMs = 30.0;

using LossModel = std::function<bool(std::size_t)>;

// Runs `codec` through `lost` and counts the silent gaps after the first second.
SilentGaps Gaps(const char* codec, Talker::Pauses pauses, const LossModel& lost) {
  Talker talker(kRate, pauses, 3);
  FarEnd far_end(CodecById(codec), [&] { return talker.Next(); });
  ReceivePath path;
  Configure(path, {&CodecById(codec)}, kRate);
  std::mt19937 jitter(5);
  const auto arrivals = Send(far_end, kSeconds + 1, [&](std::size_t n) -> std::optional<double> {
    if (lost(n)) return std::nullopt;
    return kLinkMs + std::uniform_real_distribution<double>(0.0, 2.0)(jitter);
  });
  const Listening heard = Listen(path, arrivals, kRate, kSeconds * 1000.0);
  return CountSilentGaps(std::span(heard.heard).subspan(kRate), kRate);
}

LossModel RandomLoss(double rate) {
  auto random = std::make_shared<std::mt19937>(17);
  return [random, rate](std::size_t) { return std::bernoulli_distribution(rate)(*random); };
}

// Gilbert-Elliott: about 7 % lost, in bursts of about four packets.
LossModel BurstyLoss() {
  auto random = std::make_shared<std::mt19937>(23);
  auto bad = std::make_shared<bool>(false);
  return [random, bad](std::size_t) {
    *bad = std::bernoulli_distribution(*bad ? 0.75 : 0.0188)(*random);
    return *bad;
  };
}

struct Figure {
  const char* name;
  LossModel (*loss)();
  double gaps_per_second;  // at most
  double silent_percent;   // at most
};

class LossFigures : public ::testing::TestWithParam<Figure> {};

TEST_P(LossFigures, SilentGapsStayWithinTheGoal) {
  const Figure& figure = GetParam();
  const SilentGaps noisy = Gaps("PCMU/8000/1", Talker::Pauses::kNoisy, figure.loss());
  const SilentGaps clean = Gaps("G726-32/8000/1", Talker::Pauses::kSilent, [](std::size_t) { return false; });
  const SilentGaps silent = Gaps("G726-32/8000/1", Talker::Pauses::kSilent, figure.loss());
  const double seconds = kSeconds - 1.0;
  std::printf("%s: %.3f gaps/s, %.2f %% silent; with silent pauses %zu gaps (%zu without loss)\n", figure.name,
              static_cast<double>(noisy.count) / seconds, noisy.ms / seconds / 10.0, silent.count, clean.count);
  EXPECT_LE(static_cast<double>(noisy.count) / seconds, figure.gaps_per_second);
  EXPECT_LE(noisy.ms / seconds / 10.0, figure.silent_percent);
  const double added = static_cast<double>(silent.count) - static_cast<double>(clean.count);
  EXPECT_LE(added / seconds, figure.gaps_per_second);
}

INSTANTIATE_TEST_SUITE_P(Loss, LossFigures,
                         ::testing::Values(Figure{"ThreePercentRandom", [] { return RandomLoss(0.03); }, 0.0, 0.0},
                                           Figure{"TenPercentRandom", [] { return RandomLoss(0.10); }, 0.3, 1.0},
                                           Figure{"Bursts", &BurstyLoss, 0.0, 0.0}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace tellaro::stack::test
