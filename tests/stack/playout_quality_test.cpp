// What the phone plays when the network is bad: a far end's speech with tone
// markers, through an impairment relay, into the stack's real receiving media
// path. The margins are generous; bench/call_quality_bench.cpp has the exact
// figures beside baresip's.
#include <gtest/gtest.h>

#include "support/call_quality_lab.h"
#include "support/temp_folder.h"

namespace tellaro::testing {
namespace {

using namespace std::chrono_literals;

class PlayoutQualityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string missing = CallQualityLab::Missing(false);
    if (!missing.empty()) GTEST_SKIP() << missing;
  }
  // A call playing `seconds` of the far end's signal.
  ::testing::AssertionResult Call(unsigned seconds) {
    signal_ = MakeFarEndSignal(folder_.path(), seconds + 5);
    if (!signal_.error.empty()) return ::testing::AssertionFailure() << signal_.error;
    return lab_.Connect(signal_);
  }

  TempFolder folder_;
  FarEndSignal signal_;
  CallQualityLab lab_{{}};
};

TEST_F(PlayoutQualityTest, TenPercentLossLeavesAlmostNoSilentGaps) {
  ASSERT_TRUE(Call(25));
  Impairment loss;
  loss.loss = 0.1;
  ASSERT_TRUE(lab_.Impair(loss));
  ASSERT_TRUE(lab_.Play(25));
  // About 120 of 1250 packets lost on the way.
  EXPECT_GT(lab_.PhoneLinkDropped(), 60u);
  const ReceiverFigures phone = lab_.Phone(1, 25);
  EXPECT_LE(phone.silence.gaps_per_second, 0.5) << phone.silence.gaps << " gaps";
  EXPECT_LE(phone.silence.silent_percent, 2.0);
  EXPECT_GT(phone.delays.size(), 15u) << "the markers did not come through";
}

TEST_F(PlayoutQualityTest, JitterAddsNoGapsAndTheDelayFallsBackOnceItStops) {
  ASSERT_TRUE(Call(32));
  Impairment jitter;
  jitter.delay = 40ms;
  jitter.jitter = 20ms;
  ASSERT_TRUE(lab_.Play(32, [&](unsigned second) {
    if (second == 8) {
      EXPECT_TRUE(lab_.Impair(jitter));
    } else if (second == 16) {
      EXPECT_TRUE(lab_.Impair(Impairment{}));
    }
  }));
  const ReceiverFigures clean = lab_.Phone(1, 8);
  const ReceiverFigures jittered = lab_.Phone(8, 16);
  const ReceiverFigures calm = lab_.Phone(16, 32);
  ASSERT_GT(clean.delays.size(), 4u);
  EXPECT_LE(jittered.silence.gaps, clean.silence.gaps + 2);
  const std::optional<double> settled = SettledAfter(calm.delays, 16, clean.mean_delay_ms, 30);
  ASSERT_TRUE(settled) << "clean " << clean.mean_delay_ms << " ms, last " << calm.delays.back().delay_ms << " ms";
  EXPECT_LE(*settled, 12);
}

}  // namespace
}  // namespace tellaro::testing
