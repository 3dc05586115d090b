/*
 * Checks settings and patterns without a network. Settings must survive their text form exactly,
 * and malformed text must be refused. Long seeded runs must show the requested loss rate and burst
 * length. The same seed must give the same fates, while a calm stretch must leave later fates in
 * place. The port range must select packets by either port.
 */
#include "support/impairment.h"

#include <gtest/gtest.h>

#include <vector>

namespace tellaro::testing {
namespace {

using std::chrono::microseconds;

TEST(ImpairmentTest, SettingsSurviveTheirTextForm) {
  // Bursts supplies burst_enter and burst_leave values that need every one of the 17 printed
  // digits to come back equal.
  Impairment impairment = Impairment::Bursts(0.07, 4);
  impairment.loss = 0.1;
  impairment.burst_loss = 0.8;
  impairment.delay = microseconds(40000);
  impairment.jitter = microseconds(20500);
  impairment.first_port = 4000;
  impairment.last_port = 4999;
  const std::optional<Impairment> read = Impairment::Parse(impairment.Text());
  ASSERT_TRUE(read) << impairment.Text();
  EXPECT_EQ(read->loss, impairment.loss);
  EXPECT_EQ(read->burst_enter, impairment.burst_enter);
  EXPECT_EQ(read->burst_leave, impairment.burst_leave);
  EXPECT_EQ(read->burst_loss, impairment.burst_loss);
  EXPECT_EQ(read->delay, impairment.delay);
  EXPECT_EQ(read->jitter, impairment.jitter);
  EXPECT_EQ(read->first_port, 4000);
  EXPECT_EQ(read->last_port, 4999);
  // An empty text is a clean link.
  ASSERT_TRUE(Impairment::Parse(""));
  // The parsed result and a default Impairment are compared through their text form.
  EXPECT_EQ(Impairment::Parse("")->Text(), Impairment{}.Text());
}

TEST(ImpairmentTest, MalformedSettingsAreRefused) {
  // Each string breaks one rule: out of range, not a number, no value, too few or too many ge
  // parts, a negative or fractional count, one port or a port above 65535, an unknown name,
  // trailing characters.
  for (const char* text : {"loss=1.5", "loss=-0.1", "loss=x", "loss", "ge=0.1", "ge=0.1,0.2,0.3,0.4", "delay_us=-5",
                           "jitter_us=1.5", "ports=10", "ports=1-70000", "colour=red", "loss=0.1x"}) {
    EXPECT_FALSE(Impairment::Parse(text)) << text;
  }
}

// A burst here is a run of consecutive lost packets, whatever state the pattern was in.
struct LossRun {
  double loss = 0;
  double mean_burst = 0;
  std::size_t longest_burst = 0;
};

LossRun Draw(const Impairment& impairment, std::uint64_t seed, int packets) {
  ImpairmentPattern pattern(seed);
  int lost = 0;
  int bursts = 0;
  std::size_t burst = 0;
  LossRun run;
  for (int i = 0; i < packets; ++i) {
    if (pattern.Next(impairment).lost) {
      ++lost;
      // Only the first loss of a run counts a new burst.
      if (burst++ == 0) ++bursts;
      run.longest_burst = std::max(run.longest_burst, burst);
    } else {
      burst = 0;
    }
  }
  run.loss = static_cast<double>(lost) / packets;
  // Mean burst is lost packets per run; zero when nothing was lost.
  run.mean_burst = bursts == 0 ? 0 : static_cast<double>(lost) / bursts;
  return run;
}

TEST(ImpairmentTest, LossHasTheRateAndBurstsTheLengthAskedFor) {
  struct Case {
    Impairment impairment;
    double loss;
    double mean_burst;
  };
  Impairment random;
  random.loss = 0.1;
  // With independent loss 0.1, a run continues with chance 0.1, so runs average 1 / 0.9 ≈ 1.11
  // packets.
  for (const Case& c : {Case{random, 0.1, 1 / 0.9}, Case{Impairment::Bursts(0.07, 4), 0.07, 4},
                        Case{Impairment::Bursts(0.2, 10), 0.2, 10}}) {
    // 200000 packets with seed 7 keep the measured rates within the 10% and 15% tolerances below.
    const LossRun run = Draw(c.impairment, 7, 200000);
    EXPECT_NEAR(run.loss, c.loss, c.loss * 0.1) << c.impairment.Text();
    EXPECT_NEAR(run.mean_burst, c.mean_burst, c.mean_burst * 0.15) << c.impairment.Text();
  }
}

TEST(ImpairmentTest, TheSameSeedGivesTheSameFatesAndAnotherSeedOthers) {
  Impairment impairment = Impairment::Bursts(0.07, 4);
  impairment.loss = 0.03;
  impairment.delay = microseconds(40000);
  impairment.jitter = microseconds(20000);
  const auto fates = [&](std::uint64_t seed, const Impairment& first_half) {
    ImpairmentPattern pattern(seed);
    std::vector<std::pair<bool, long long>> all;
    for (int i = 0; i < 2000; ++i) {
      // The first 1000 packets use `first_half`, the rest the common settings, so runs can differ
      // only in their opening settings.
      const ImpairmentPattern::Fate fate = pattern.Next(i < 1000 ? first_half : impairment);
      all.emplace_back(fate.lost, fate.delay.count());
    }
    return all;
  };
  const auto one = fates(5, impairment);
  EXPECT_EQ(one, fates(5, impairment));
  EXPECT_NE(one, fates(6, impairment));
  // A clean stretch first leaves the rest of the pattern where it was.
  const auto after_calm = fates(5, Impairment{});
  // Only the second thousand fates are compared, since the first thousand ran under different
  // settings.
  EXPECT_TRUE(std::equal(one.begin() + 1000, one.end(), after_calm.begin() + 1000));
  // Delays stay within the jitter around the fixed part.
  for (const auto& [lost, delay] : one) {
    // With delay 40000 and jitter 20000 every delay lies in [20000, 60000], so the zero clamp is
    // never reached.
    EXPECT_GE(delay, 20000);
    EXPECT_LE(delay, 60000);
  }
}

TEST(ImpairmentTest, PortRangeSelectsThePacketsImpaired) {
  Impairment impairment;
  impairment.first_port = 4000;
  impairment.last_port = 4001;
  EXPECT_TRUE(impairment.AppliesTo(4000, 5060));
  EXPECT_TRUE(impairment.AppliesTo(5060, 4001));
  EXPECT_FALSE(impairment.AppliesTo(5060, 4002));
  // The default range 0 to 65535 takes in every port.
  EXPECT_TRUE(Impairment{}.AppliesTo(1, 65535));
}

}  // namespace
}  // namespace tellaro::testing
