// The sound device goes away in the middle of a call to the echo: the phone
// falls back to the null device, the call stays connected and its media keeps
// flowing both ways, and hanging up writes the whole history row.
#include <regex>
#include <span>

#include "support/phone_test.h"
#include "faults/unpluggable_sound_device.h"
#include "tests/stack/audio_probe.h"

namespace tellaro::testing {
namespace {

using namespace std::chrono_literals;

constexpr double kMicrophoneTone = 700.0;
constexpr double kMicrophoneLevel = 8000.0;

// The loudest `freq` component over 100 ms pieces of `samples`.
double LoudestTone(std::span<const std::int16_t> samples, double freq) {
  constexpr unsigned kRate = UnpluggableSoundDevice::kRate;
  return stack::test::LoudestTone(samples, freq, kRate, kRate / 10, kRate / 10);
}

class SoundDeviceLost : public PhoneAndService {
 protected:
  SoundDeviceLost() {
    setup_.make_sound_device = [device = device_] {
      return std::make_unique<UnpluggableSoundDevice>(device, kMicrophoneTone, kMicrophoneLevel);
    };
  }

  // Packets the echo sent back in the call that ended, from the service's log.
  long EchoedPackets() {
    const std::string log = service_.log();
    const std::regex ended(R"(call of \S+ ended \([^)]*\), (\d+) RTP packets echoed)");
    std::smatch match;
    return std::regex_search(log, match, ended) ? std::stol(match[1]) : -1;
  }

  std::shared_ptr<UnpluggableSoundDevice::State> device_ = std::make_shared<UnpluggableSoundDevice::State>();
};

TEST_F(SoundDeviceLost, TheCallGoesOnOnTheNullDeviceAndItsHistoryRowIsComplete) {
  LogIn();
  CallAndWaitUntilConnected(kEchoNumber);
  // While the device lives, the echo brings its microphone back to its speaker.
  auto echo_heard = [&] {
    const auto played = device_->Played();
    const std::size_t second = UnpluggableSoundDevice::kRate;
    const std::span<const std::int16_t> last(played.data() + played.size() - std::min(played.size(), second),
                                             std::min(played.size(), second));
    return LoudestTone(last, kMicrophoneTone) > kMicrophoneLevel / 8;
  };
  ASSERT_TRUE(WaitFor(echo_heard, 30s, 0)) << "the echo never played the microphone's tone";

  const int seconds_before_loss = window_->engine()->CurrentCallSeconds();
  device_->unplugged = true;
  ASSERT_TRUE(WaitFor([&] { return device_->stopped.load(); }, 30s, 0)) << "the phone kept the lost device";
  EXPECT_EQ(window_->engine()->CurrentSoundDevices(),
            (stack::SoundManager::DevicePair{stack::SoundManager::kNullDevice, stack::SoundManager::kNullDevice}));

  // The call goes on: its clock runs, its state and status line stay, and
  // what the phone sends reaches the far end.
  constexpr int kSecondsAfterLoss = 5;
  const int seconds_wanted = seconds_before_loss + kSecondsAfterLoss;
  ASSERT_TRUE(WaitFor([&] { return window_->engine()->CurrentCallSeconds() >= seconds_wanted; }, 60s))
      << window_->GetText("stat_callout");
  EXPECT_TRUE(LineBusy());
  EXPECT_EQ(window_->engine()->CurrentLine().call_state, stack::CallState::kConfirmed);
  // The status line still shows the running call clock.
  const std::string established = window_->Text("uistr_call_est");
  const std::string label = established.substr(0, established.find("%s"));
  const std::string status = window_->GetText("stat_callout");
  EXPECT_EQ(status.rfind(label, 0), 0u) << status;
  EXPECT_NE(status, label + "00:00:00");
  ClickOn("btn_num_5");
  EXPECT_TRUE(service_.wait_for_log("DTMF digit 5 received")) << service_.log();

  const int call_seconds = window_->engine()->CurrentCallSeconds();
  HangUpAndWaitUntilFree();
  // The echo answered on after the loss: at 50 packets a second, more came
  // back than the call could have sent before it (a second of slack).
  ASSERT_TRUE(service_.wait_for_log("RTP packets echoed")) << service_.log();
  EXPECT_GT(EchoedPackets(), 50L * (seconds_before_loss + 2)) << service_.log();

  ASSERT_TRUE(WaitForLastCallLength());
  const auto rows = History();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].number, kEchoNumber);
  EXPECT_EQ(rows[0].type, 1);
  EXPECT_EQ(rows[0].answered, 1);
  EXPECT_GE(rows[0].length, call_seconds);
  EXPECT_LE(rows[0].length, call_seconds + 30);
}

}  // namespace
}  // namespace tellaro::testing
