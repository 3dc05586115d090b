// A call between two endpoints on loopback, each with its own bridge on the
// null sound device as in the phone, where the callee loses a tenth of the
// RTP packets it receives: what it hears of the caller's tone carries on
// through the losses, with no digital silence.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <random>

#include "tests/stack/bridged_phone.h"
#include "tests/stack/virtual_link.h"

namespace tellaro::stack::test {
namespace {

constexpr double kCallerFreq = 600.0;

struct Dropper {
  std::mt19937 random{29};
  std::atomic<std::size_t> seen{0};
  std::atomic<std::size_t> dropped{0};
};

TEST(LossyCall, ListenerHearsNoDigitalSilenceAtTenPercentLoss) {
  Phone caller("PCMU");
  Phone callee("PCMU");
  auto dropper = std::make_shared<Dropper>();
  MediaHooks hooks;
  hooks.rtp.incoming = [dropper](std::vector<std::uint8_t>&) {
    ++dropper->seen;
    if (!std::bernoulli_distribution(0.1)(dropper->random)) return true;
    ++dropper->dropped;
    return false;
  };
  callee.endpoint->SetMediaHooks(std::move(hooks));
  CallId out = kInvalidId;
  ASSERT_TRUE(CallAndJoin(caller, callee, &out));
  const CallId in = kCalleesCall;

  caller.Talk(kCallerFreq);
  ASSERT_TRUE(WaitUntil([&] { return callee.Heard(kCallerFreq) > kToneVolume / 2.0; }));
  ReceiveStats before;
  ASSERT_TRUE(callee.endpoint->GetCallReceiveStats(in, &before).ok());
  callee.listener->Clear();
  std::this_thread::sleep_for(std::chrono::seconds(6));
  const std::vector<std::int16_t> heard = callee.listener->Received();
  ReceiveStats after;
  ASSERT_TRUE(callee.endpoint->GetCallReceiveStats(in, &after).ok());

  ASSERT_GE(heard.size(), 5 * kBridgeRate);
  EXPECT_LT(LongestSilenceMs(heard, kBridgeRate), 2.0);
  double weakest = kToneVolume;
  for (std::size_t at = 0; at + kWindow <= heard.size(); at += kWindow)
    weakest = std::min(weakest, ToneAmplitude(std::span(heard).subspan(at, kWindow), kCallerFreq, kBridgeRate));
  EXPECT_GT(weakest, kToneVolume / 4.0) << "the tone carries on through every 200 ms";

  EXPECT_GT(dropper->dropped.load(), dropper->seen.load() / 20);
  EXPECT_GT(after.packets_lost, before.packets_lost);
  EXPECT_GT(after.frames_concealed - before.frames_concealed, 15u);
  EXPECT_LT(after.delay_ms, 200.0);

  ASSERT_TRUE(caller.endpoint->HangupCall(out).ok());
  EXPECT_TRUE(callee.endpoint.WaitForCallState(CallState::kDisconnected));
}

}  // namespace
}  // namespace tellaro::stack::test
