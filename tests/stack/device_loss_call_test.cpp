// A sound device that goes away in the middle of a call: the phone falls back
// to the null device and the call, with its audio, goes on.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "stack/file_sound_device.h"
#include "support/temp_folder.h"
#include "support/wav_file.h"
#include "tests/stack/bridged_phone.h"

namespace tellaro::stack::test {
namespace {

constexpr double kMicFreq = 1500.0;
constexpr double kTalkerFreq = 600.0;

// The strongest `freq` component in any 200 ms of `samples`.
double StrongestTone(const std::vector<std::int16_t>& samples, double freq) {
  return LoudestTone(samples, freq, kBridgeRate, kWindow, kWindow / 2);
}

TEST(DeviceLoss, CallGoesOnOnTheNullDeviceAfterTheMicrophoneIsUnplugged) {
  testing::TempFolder folder;
  // A microphone that hears a steady tone for 1.5 s and is then unplugged.
  ASSERT_TRUE(testing::WriteWav(folder.File("mic.wav"), kBridgeRate,
                                Sine(kMicFreq, kToneVolume, kBridgeRate, kBridgeRate * 3 / 2)));
  Phone caller("PCMU");
  Phone callee("PCMU");
  CallId out = kInvalidId;
  ASSERT_TRUE(CallAndJoin(caller, callee, &out));
  ASSERT_TRUE(caller.bridge.Connect(Bridge::kSoundSlot, caller.call_slot));
  caller.Talk(kTalkerFreq);

  std::string error;
  auto mic = FileSoundDevice::Open(
      {.capture_path = folder.File("mic.wav"), .at_end = FileSoundDevice::AtEnd::kLost, .realtime = true}, &error);
  ASSERT_TRUE(mic) << error;
  caller.sound.UseDevice(std::move(mic));
  ASSERT_FALSE(caller.sound.OnNullDevice());
  ASSERT_TRUE(WaitUntil([&] { return caller.sound.OnNullDevice(); }));

  // The microphone was heard at the far end while it lived.
  EXPECT_GT(StrongestTone(callee.listener->Received(), kMicFreq), kToneVolume / 4.0);
  // After the loss the call is still up and its audio still flows, now
  // without the microphone.
  callee.listener->Clear();
  EXPECT_TRUE(WaitUntil([&] { return callee.listener->Received().size() >= 2 * kWindow; }));
  EXPECT_TRUE(WaitUntil([&] { return callee.Heard(kTalkerFreq) > kToneVolume / 4.0; }));
  EXPECT_LT(callee.Heard(kMicFreq), kToneVolume / 40.0);
  for (Phone* phone : {&caller, &callee}) {
    CallInfo info;
    ASSERT_TRUE(phone->endpoint->GetCallInfo(phone == &caller ? out : 0, &info).ok());
    EXPECT_EQ(info.state, CallState::kConfirmed);
    EXPECT_EQ(info.media_state, MediaState::kActive);
    const auto states = phone->endpoint.CallStates();
    EXPECT_EQ(std::count(states.begin(), states.end(), static_cast<int>(CallState::kDisconnected)), 0);
  }
  ASSERT_TRUE(caller.endpoint->HangupCall(out).ok());
  EXPECT_TRUE(callee.endpoint.WaitForCallState(CallState::kDisconnected));
}

}  // namespace
}  // namespace tellaro::stack::test
