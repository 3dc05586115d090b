// The receive path's playout on a virtual clock: a far end's packets arrive
// as a simulated link delivers them and the listener asks for a frame every
// 20 ms of its own clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>

#include "tests/stack/audio_probe.h"
#include "tests/stack/virtual_link.h"

namespace tellaro::stack::test {
namespace {

constexpr unsigned kRate = 8000;
constexpr std::size_t kFrame = kRate / 50;
constexpr double kLinkMs = 30.0;  // the quickest transit

struct Call {
  explicit Call(const char* codec = "PCMU/8000/1") : far_end(CodecById(codec), [this] { return talker.Next(); }) {
    Configure(path, {&CodecById("PCMU/8000/1"), &CodecById("PCMA/8000/1")}, kRate);
  }
  Talker talker{kRate, Talker::Pauses::kNoisy};
  FarEnd far_end;
  ReceivePath path;
};

// A link with a millisecond or two of jitter.
std::function<std::optional<double>(std::size_t)> CleanLink(unsigned seed = 7) {
  auto random = std::make_shared<std::mt19937>(seed);
  return [random](std::size_t) -> std::optional<double> {
    return kLinkMs + std::uniform_real_distribution<double>(0.0, 2.0)(*random);
  };
}

std::pair<double, double> DelayRange(const Listening& heard, std::size_t from_s, std::size_t to_s) {
  double low = 1e9;
  double high = -1e9;
  for (std::size_t i = from_s; i < to_s && i < heard.seconds.size(); ++i) {
    low = std::min(low, heard.seconds[i].delay_ms);
    high = std::max(high, heard.seconds[i].delay_ms);
  }
  return {low, high};
}

TEST(Playout, CleanLinkKeepsAShortFlatDelay) {
  Call call;
  const auto arrivals = Send(call.far_end, 301, CleanLink());
  const Listening heard = Listen(call.path, arrivals, kRate, 300'000);
  ASSERT_GE(heard.seconds.size(), 290u);
  const auto [low, high] = DelayRange(heard, 2, 300);
  EXPECT_LE(high, 40.0);
  EXPECT_LE(high - low, 10.0);
  const ReceiveStats& last = heard.frames.back();
  EXPECT_EQ(last.frames_concealed, 0u);
  EXPECT_EQ(last.frames_inserted, 0u);
  EXPECT_EQ(last.packets_late, 0u);
  EXPECT_EQ(last.packets_lost, 0u);
  EXPECT_EQ(last.packets_received, ArrivedBy(arrivals, 300'000));
}

// The link stalls for 300 ms at 10 s, then delivers the held packets at once.
TEST(Playout, DelaySpikeLengthensTheDelayAtOnceAndOnlyTheFirstTurnsAreMadeUp) {
  Call call;
  const auto clean = CleanLink();
  const auto arrivals = Send(call.far_end, 30, [&](std::size_t n) -> std::optional<double> {
    const double sent = static_cast<double>(n) * 20.0;
    const double stall_end = 10'300.0;
    if (sent >= 10'000.0 && sent < stall_end) return stall_end - sent + kLinkMs;
    return clean(n);
  });
  const Listening heard = Listen(call.path, arrivals, kRate, 30'000);
  const double before = heard.seconds[9].delay_ms;
  EXPECT_EQ(heard.ConcealedRuns(), 1u);
  EXPECT_EQ(heard.seconds.back().packets_late, 0u) << "the spike's audio plays late instead of being lost";
  EXPECT_GE(DelayRange(heard, 10, 13).second, before + 250.0);
  EXPECT_LE(std::abs(heard.seconds[21].delay_ms - before), 20.0) << "back within 10 s";
  EXPECT_LE(std::abs(heard.seconds.back().delay_ms - before), 20.0);
}

// The listener stalls for 200 ms at 10 s, which lengthens the delay as much;
// then the far end pauses for half a second: it talks again at the target
// delay, the pause shortened unheard rather than the speech time-scaled.
TEST(Playout, PauseAfterAStallEndsAtTheTargetDelay) {
  Call call;
  const auto clean = CleanLink();
  const auto arrivals = Send(call.far_end, 15, [&](std::size_t n) -> std::optional<double> {
    const double sent = static_cast<double>(n) * 20.0;
    if (sent >= 10'300.0 && sent < 10'800.0) return std::nullopt;
    return clean(n);
  });
  const Listening heard =
      Listen(call.path, arrivals, kRate, 15'000, 20.0, [](double now) { return now >= 10'000.0 && now < 10'200.0; });
  const double before = heard.seconds[9].delay_ms;
  double longest = 0.0;
  for (std::size_t i = 10'200 / 20; i < 10'600 / 20; ++i) longest = std::max(longest, heard.frames[i].delay_ms);
  EXPECT_GE(longest, before + 100.0);
  const ReceiveStats& after_pause = heard.frames[11'400 / 20];
  EXPECT_LE(std::abs(after_pause.delay_ms - before), 20.0);
  EXPECT_LT(after_pause.shortened_ms, 100.0);
}

// 40 ± 20 ms of jitter from 10 s to 70 s: packets overtake each other.
TEST(Playout, JitterWithReorderingMakesUpLittleAndTheDelayComesBack) {
  Call call;
  std::mt19937 random(11);
  std::uniform_real_distribution<double> jitter(-20.0, 20.0);
  const auto clean = CleanLink();
  std::size_t reordered = 0;
  double previous_arrival = 0.0;
  const auto arrivals = Send(call.far_end, 90, [&](std::size_t n) -> std::optional<double> {
    const double sent = static_cast<double>(n) * 20.0;
    const double delay = sent >= 10'000.0 && sent < 70'000.0 ? kLinkMs + 40.0 + jitter(random) : *clean(n);
    if (sent + delay < previous_arrival) ++reordered;
    previous_arrival = sent + delay;
    return delay;
  });
  ASSERT_GT(reordered, 100u);
  const Listening heard = Listen(call.path, arrivals, kRate, 90'000);
  const double clean_delay = heard.seconds[9].delay_ms;
  const std::uint64_t concealed = heard.seconds[69].frames_concealed - heard.seconds[12].frames_concealed;
  EXPECT_LE(concealed, 30u) << "under 1 % of the jittery minute, once adapted";
  EXPECT_EQ(CountSilentGaps(std::span(heard.heard).subspan(kRate), kRate, 1.0, 1e9).count, 0u);
  EXPECT_GE(heard.seconds[60].delay_ms, clean_delay + 20.0);
  EXPECT_LE(std::abs(heard.seconds[80].delay_ms - clean_delay), 20.0) << "back within 10 s";
}

class Drift : public ::testing::TestWithParam<double> {};

// The far end's clock runs 0.5 % faster or slower than the listener's.
TEST_P(Drift, DoesNotAccumulate) {
  Call call;
  // The last packet leaves at 298.5 s of the listener's clock, if the sender is faster.
  const Listening heard = Listen(call.path, Send(call.far_end, 300, CleanLink(), GetParam()), kRate, 298'000);
  const auto [low, high] = DelayRange(heard, 5, 298);
  EXPECT_GE(low, 5.0);
  EXPECT_LE(high, 60.0);
  const ReceiveStats& last = heard.seconds.back();
  EXPECT_LE(last.frames_concealed, 3u) << "no repeated underruns";
  EXPECT_EQ(last.packets_late, 0u);
  if (GetParam() > 1.0) {
    EXPECT_GT(last.frames_inserted, 0u);
  } else {
    EXPECT_GT(last.shortened_ms, 0.0);
  }
}

INSTANTIATE_TEST_SUITE_P(HalfAPercent, Drift, ::testing::Values(1.005, 0.995), [](const auto& param_info) {
  return param_info.param > 1.0 ? "SenderSlower" : "SenderFaster";
});

TEST(Playout, DuplicatesAreDroppedAndChangeNothing) {
  Call once;
  Call twice;
  const auto arrivals = Send(once.far_end, 10, CleanLink());
  auto doubled = Send(twice.far_end, 10, CleanLink());
  const std::size_t sent = doubled.size();
  for (std::size_t i = 0; i < sent; ++i) doubled.push_back({doubled[i].at_ms + 7.0, doubled[i].packet});
  const Listening single = Listen(once.path, arrivals, kRate, 10'100);
  const Listening repeated = Listen(twice.path, doubled, kRate, 10'100);
  ASSERT_EQ(ArrivedBy(arrivals, 10'100), sent);
  EXPECT_EQ(repeated.heard, single.heard);
  EXPECT_EQ(repeated.frames.back().packets_duplicate, sent);
  EXPECT_EQ(repeated.frames.back().packets_received, sent);
}

TEST(Playout, SequenceNumbersAndTimestampsWrap) {
  Call call;
  call.far_end.sequence = 65'500;
  call.far_end.timestamp = 0xFFFF'F000u;
  const Listening heard = Listen(call.path, Send(call.far_end, 10, CleanLink()), kRate, 10'000);
  const ReceiveStats& last = heard.seconds.back();
  EXPECT_EQ(last.frames_concealed, 0u);
  EXPECT_EQ(last.packets_late, 0u);
  EXPECT_EQ(last.packets_lost, 0u);
  EXPECT_EQ(last.restarts, 0u);
  EXPECT_EQ(CountSilentGaps(heard.heard, kRate, 1.0, 1e9).count, 1u) << "only the silence before the first packet";
}

// The far end sends nothing for a second (no comfort noise packets either),
// then goes on where its clock has got to.
TEST(Playout, TalkSpurtAfterSilenceKeepsTheDelay) {
  Call call;
  const auto clean = CleanLink();
  const auto arrivals = Send(call.far_end, 10, [&](std::size_t n) -> std::optional<double> {
    if (n >= 250 && n < 300) return std::nullopt;
    return clean(n);
  });
  const Listening heard = Listen(call.path, arrivals, kRate, 10'000);
  const ReceiveStats& last = heard.seconds.back();
  EXPECT_EQ(last.packets_late, 0u);
  EXPECT_NEAR(heard.seconds[8].delay_ms, heard.seconds[4].delay_ms, 5.0);
  const auto pause = std::span(heard.heard).subspan(5'100 * kFrame / 20, 900 * kFrame / 20);
  EXPECT_GT(Rms(pause), 0.0);
  EXPECT_LT(Rms(pause), 60.0) << "comfort noise";
  EXPECT_EQ(CountSilentGaps(pause, kRate, 1.0, 1e9).count, 0u);
}

struct Restart {
  const char* name;
  bool new_source;
  std::uint32_t timestamp_jump;
};

class NewTimeLine : public ::testing::TestWithParam<Restart> {};

// At 5 s the far end starts over: another source, or the same one with a
// timestamp that elapsed time cannot explain.
TEST_P(NewTimeLine, IsFollowed) {
  Call call;
  const auto clean = CleanLink();
  auto arrivals = Send(call.far_end, 5, clean);
  if (GetParam().new_source) {
    call.far_end.ssrc = 0xBEEF;
    call.far_end.sequence = 7;
  }
  call.far_end.timestamp += GetParam().timestamp_jump;
  auto later = Send(call.far_end, 5, clean);
  for (auto& arrival : later) arrivals.push_back({arrival.at_ms + 5'000.0, std::move(arrival.packet)});
  const Listening heard = Listen(call.path, arrivals, kRate, 10'000);
  EXPECT_EQ(heard.seconds.back().restarts, 1u);
  EXPECT_EQ(heard.seconds.back().packets_late, GetParam().new_source ? 0u : 2u);
  EXPECT_LT(LongestSilenceMs(std::span(heard.heard).subspan(kRate), kRate), 2.0);
  // The new time line plays at the delay of before, give or take the turns the restart took.
  EXPECT_LE(heard.seconds[8].frames_concealed, GetParam().new_source ? 3u : 5u);
  EXPECT_NEAR(heard.seconds[8].delay_ms, heard.seconds[4].delay_ms, 10.0);
}

INSTANTIATE_TEST_SUITE_P(Playout, NewTimeLine,
                         ::testing::Values(Restart{"NewSource", true, 123'456'789u},
                                           Restart{"TimestampJump", false, 0x8000'0000u},
                                           Restart{"TimestampBack", false, 0u - 80'000u}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// The far end switches between G.711's two laws every five packets.
TEST(Playout, PayloadTypeSwitchesPlayOn) {
  Talker talker(kRate, Talker::Pauses::kNone);
  FarEnd ulaw(CodecById("PCMU/8000/1"), [&] { return talker.Next(); });
  FarEnd alaw(CodecById("PCMA/8000/1"), [&] { return talker.Next(); });
  std::vector<Arrival> arrivals;
  for (std::size_t n = 0; n < 500; ++n) {
    FarEnd& sender = (n / 5) % 2 == 0 ? ulaw : alaw;
    sender.sequence = static_cast<std::uint16_t>(100 + n);
    sender.timestamp = static_cast<std::uint32_t>(8000 + n * kFrame);
    SentPacket packet = sender.Next();
    arrivals.push_back({static_cast<double>(n) * 20.0 + kLinkMs, std::move(packet)});
  }
  Call call;
  const Listening heard = Listen(call.path, arrivals, kRate, 10'000);
  EXPECT_EQ(heard.frames.back().frames_concealed, 0u);
  EXPECT_EQ(heard.frames.back().packets_received, ArrivedBy(arrivals, 10'000));
  EXPECT_LT(LongestSilenceMs(std::span(heard.heard).subspan(kRate / 10), kRate), 1.0);
}

// A listener that asks faster than real time is not given made-up audio:
// after a second of listening, it asks twenty times at once.
TEST(Playout, NothingIsMadeUpAheadOfTheSender) {
  Call call;
  Listen(call.path, Send(call.far_end, 2, CleanLink()), kRate, 1'000);
  const ReceiveStats before = call.path.Stats();
  std::vector<std::int16_t> frame(kFrame);
  std::size_t given = 0;
  for (int i = 0; i < 20; ++i) given += call.path.Get(frame, 1'000.0) ? 1 : 0;
  EXPECT_LE(given, 1u) << "what had come";
  EXPECT_EQ(call.path.Stats().frames_concealed, before.frames_concealed);
  EXPECT_EQ(call.path.Stats().frames_inserted, before.frames_inserted);
}

// After the far end stops, comfort noise for two seconds; then nothing.
TEST(Playout, StreamThatStopsFadesToComfortNoiseThenPauses) {
  Call call;
  const Listening heard = Listen(call.path, Send(call.far_end, 3, CleanLink()), kRate, 8'000);
  const std::size_t stop = 3'000 / 20 + 2;
  EXPECT_TRUE(std::all_of(heard.got.begin() + stop, heard.got.begin() + stop + 95, [](bool got) { return got; }));
  EXPECT_TRUE(std::none_of(heard.got.begin() + stop + 105, heard.got.end(), [](bool got) { return got; }));
  const auto noise = std::span(heard.heard).subspan((stop + 20) * kFrame, 60 * kFrame);
  EXPECT_GT(Rms(noise), 3.0);
  EXPECT_LT(Rms(noise), 60.0);
}

}  // namespace
}  // namespace tellaro::stack::test
