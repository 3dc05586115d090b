// Features used during a call: DTMF from the dial pad and call recording.
#include <algorithm>
#include <filesystem>

#include "stack/file_sound_device.h"
#include "support/phone_test.h"
#include "support/wav_file.h"
#include "tests/stack/audio_probe.h"

namespace tellaro::testing {
namespace {

namespace fs = std::filesystem;

constexpr unsigned kRate = 16000;
constexpr double kMicrophoneTone = 400.0;
// The first tone of the service's announcement.
constexpr double kFarEndTone = 950.0;

class InCall : public PhoneTest {
 protected:
  void StartRegisteredPhone(const std::vector<std::string>& service_arguments, PhoneSetup setup = {}) {
    StartService(service_arguments);
    StartPhone(setup);
    RegisterStoredAccount();
  }
};

// Each key must be logged by the service before the next click, so a lost digit fails at its own
// key rather than at the end of the loop.
TEST_F(InCall, DtmfDigitsReachTheFarEndAndLeaveTheDialNumberAlone) {
  StartRegisteredPhone({});
  Dial("600");
  // Digits are sent only after the call has run a second, so they go into an established call.
  ASSERT_TRUE(WaitFor([&] { return window_->engine()->CurrentCallSeconds() >= 1; })) << Diagnostics();
  for (const char key : {'5', '#', '1'}) {
    ClickOn(std::string("btn_num_") + key);
    ASSERT_TRUE(service_.wait_for_log(std::string("DTMF digit ") + key + " received")) << Diagnostics();
  }
  // The dial field still holds what was dialled, so key presses during the call are not appended
  // to it.
  EXPECT_EQ(Text("edit_dialnum"), "600");
  ClickOn("btn_hang");
}

TEST_F(InCall, RecordingStartedBeforeACallHoldsBothSides) {
  // The microphone hears a steady tone; the far end plays its announcement.
  const fs::path microphone = home_.File("microphone.wav");
  // The sound device below loops this file, so the microphone tone lasts for the whole call
  // whatever the file's length.
  ASSERT_TRUE(WriteWav(microphone, kRate, stack::test::Sine(kMicrophoneTone, 8000, kRate, kRate)));
  const fs::path folder = home_.File("recordings");
  fs::create_directory(folder);
  PhoneSetup setup;
  // The announcement is G.711; the phone plays only the format it sends.
  setup.settings_sql = {"update system set codec='PCMA|PCMU', rcd_path='" + folder.string() + "'"};
  setup.make_sound_device = [microphone]() -> std::unique_ptr<stack::SoundDevice> {
    stack::FileSoundDevice::Options options;
    options.capture_path = microphone.string();
    options.at_end = stack::FileSoundDevice::AtEnd::kLoop;
    std::string error;
    return stack::FileSoundDevice::Open(options, &error);
  };
  StartRegisteredPhone({"--announcement", "3"}, setup);

  // Recording is switched on before dialling; rcd_stat shows while it is on, and the second click
  // on call_rcd after hang-up turns it off again.
  ClickOn("call_rcd");
  EXPECT_TRUE(Control("rcd_stat")->IsVisible());
  Dial("603");
  // The longer 90 s limit allows for call setup before the first second is counted.
  ASSERT_TRUE(WaitFor([&] { return window_->engine()->CurrentCallSeconds() >= 1; }, 90s)) << Diagnostics();
  ClickOn("btn_hang");
  ClickOn("call_rcd");
  EXPECT_FALSE(Control("rcd_stat")->IsVisible());

  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
  ASSERT_EQ(files.size(), 1u);
  // rfind with position 0 returns 0 only when the file name begins with "rcd_".
  EXPECT_EQ(files[0].filename().string().rfind("rcd_", 0), 0u) << files[0];
  EXPECT_EQ(files[0].extension(), ".wav");
  const WavFile wav = ReadWav(files[0]);
  // Later checks use the rate from the file's header, not kRate, since the recording may be stored
  // at a different rate.
  const auto rate = static_cast<unsigned>(wav.rate);
  // More samples than the rate means more than a second, e.g. over 8000 samples at 8000 Hz.
  ASSERT_GT(wav.samples.size(), rate) << "at least a second of audio";
  // The loudest tone over 100 ms pieces.
  auto loudest = [rate](std::span<const std::int16_t> samples, double tone) {
    return stack::test::LoudestTone(samples, tone, rate, rate / 10, rate / 10);
  };
  const std::span<const std::int16_t> all(wav.samples);
  // first(rate / 5) is the first 200 ms, e.g. 1600 samples at 8000 Hz; the tone must be there
  // because recording began before the call.
  EXPECT_GT(loudest(all.first(rate / 5), kMicrophoneTone), 1000.0) << "the microphone is recorded from the start";
  // The far-end tone is searched over the whole file, since it only starts once the call has
  // media.
  EXPECT_GT(loudest(all, kFarEndTone), 1000.0) << "the far end is recorded once the call has media";
}

}  // namespace
}  // namespace tellaro::testing
