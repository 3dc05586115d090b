// Calls with the sound on a PulseAudio daemon of the test's own: the devices
// stored by their descriptions carry the call, and the echo number sends
// back the tone the microphone source plays.
#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/phone_test.h"
#include "support/sound_server.h"
#include "support/wav_file.h"
#include "tests/stack/audio_probe.h"

namespace tellaro::testing {
namespace {

// Column `column` (0: the stream's index) of the single line of `lines`, or -1.
int OnlyStreamColumn(const std::vector<std::string>& lines, int column) {
  if (lines.size() != 1) return -1;
  std::istringstream fields(lines[0]);
  int value = -1;
  for (int i = 0; i <= column; ++i) fields >> value;
  return value;
}

int SourceIndex(const SoundServer& server, const std::string& name) {
  for (const std::string& line : server.ShortList("sources")) {
    std::istringstream fields(line);
    int index = -1;
    std::string source;
    fields >> index >> source;
    if (source == name) return index;
  }
  return -1;
}

// The server's index of the module that made the device `name`, or "".
std::string ModuleOf(const SoundServer& server, const std::string& name) {
  for (const std::string& line : server.ShortList("modules")) {
    if (line.find("_name=" + name + " ") != std::string::npos) return line.substr(0, line.find('\t'));
  }
  return "";
}

class SoundServerCall : public PhoneTest {
 protected:
  // The sound server, the service and the phone on its sound hardware with `settings_sql`, its
  // stored account registered.
  void StartOnSoundServer(const std::vector<std::string>& settings_sql = {},
                          const std::vector<std::string>& service_arguments = {}) {
    ASSERT_TRUE(server_.Start()) << server_.Log();
    StartService(service_arguments);
    PhoneSetup setup;
    setup.use_sound_hardware = true;
    setup.settings_sql = settings_sql;
    StartPhone(setup);
    RegisterStoredAccount();
  }

  SoundServer server_;
};

TEST_F(SoundServerCall, StoredDevicesByDescriptionCarryTheCallAndTheEchoComesBack) {
  ASSERT_NO_FATAL_FAILURE(
      StartOnSoundServer({"update system set microphone_dev='Tone Microphone', speaker_dev='Headset Two'"}));
  CallAndWaitUntilConnected(kEchoNumber);

  EXPECT_EQ(OnlyStreamColumn(server_.ShortList("sink-inputs"), 1), server_.SinkIndex("headset_two"))
      << server_.Pactl({"list", "sink-inputs"});
  EXPECT_EQ(OnlyStreamColumn(server_.ShortList("source-outputs"), 1), SourceIndex(server_, "tone_mic"))
      << server_.Pactl({"list", "source-outputs"});
  // The speaker plays what the far end sends: the microphone's tone, echoed.
  EXPECT_TRUE(WaitFor([&] { return window_->engine()->SoundLevels().tx > 20; }, 30s)) << Diagnostics();
  ClickOn("btn_hang");
}

TEST_F(SoundServerCall, StreamsExistOnlyDuringTheCall) {
  ASSERT_NO_FATAL_FAILURE(StartOnSoundServer());
  const auto no_streams = [&] {
    return server_.ShortList("source-outputs").empty() && server_.ShortList("sink-inputs").empty();
  };
  // Start-up opens the chosen devices for a moment at most.
  ASSERT_TRUE(WaitFor(no_streams, 10s)) << server_.Pactl({"list", "source-outputs"});
  // Idle stays closed: nothing polls the microphone.
  EXPECT_FALSE(WaitFor([&] { return !no_streams(); }, 2s)) << server_.Pactl({"list", "source-outputs"});

  CallAndWaitUntilConnected(kEchoNumber);
  EXPECT_EQ(server_.ShortList("source-outputs").size(), 1u);
  EXPECT_EQ(server_.ShortList("sink-inputs").size(), 1u);
  HangUpAndWaitUntilFree();
  // Closed about a second after the call (and the busy tone after it) ends.
  EXPECT_TRUE(WaitFor(no_streams, 10s)) << server_.Pactl({"list", "source-outputs"});
}

TEST_F(SoundServerCall, AServerRestartMidCallBringsTheSoundBackAndTheStatusLineTellsMeanwhile) {
  ASSERT_NO_FATAL_FAILURE(StartOnSoundServer());
  CallAndWaitUntilConnected(kEchoNumber);
  const auto echo_heard = [&] { return window_->engine()->SoundLevels().tx > 20; };
  ASSERT_TRUE(WaitFor(echo_heard, 30s)) << Diagnostics();

  server_.Kill();
  EXPECT_TRUE(WaitFor([&] { return Text("stat_callin") == SkinText("uistr_snd_away"); }, 30s)) << Text("stat_callin");
  // The call goes on without sound: the echo of the null device's silence.
  ASSERT_TRUE(WaitFor([&] { return window_->engine()->SoundLevels().tx < 5; }, 30s)) << Diagnostics();
  ASSERT_TRUE(LineBusy());

  ASSERT_TRUE(server_.Start()) << server_.Log();
  EXPECT_TRUE(WaitFor(
      [&] { return server_.ShortList("source-outputs").size() == 1 && server_.ShortList("sink-inputs").size() == 1; },
      30s))
      << server_.Pactl({"list", "clients"});
  // The far end hears the microphone's tone again and sends it back.
  EXPECT_TRUE(WaitFor(echo_heard, 30s)) << Diagnostics();
  EXPECT_TRUE(WaitFor([&] { return Text("stat_callin").empty(); }, 30s)) << Text("stat_callin");
  ClickOn("btn_hang");
}

TEST_F(SoundServerCall, AMicrophoneRemovedMidCallGivesTheFarEndSilence) {
  ASSERT_NO_FATAL_FAILURE(StartOnSoundServer());
  CallAndWaitUntilConnected(kEchoNumber);
  const auto level = [&] { return window_->engine()->SoundLevels().tx; };
  ASSERT_TRUE(WaitFor([&] { return level() > 20; }, 30s)) << Diagnostics();

  const std::string module = ModuleOf(server_, "tone_mic");
  ASSERT_FALSE(module.empty()) << server_.Pactl({"list", "short", "modules"});
  server_.Pactl({"unload-module", module});
  // The server moves the microphone's stream to what it has left: the
  // monitor of the speaker, which plays the far end's echo of our tone.
  // That is no microphone; the far end hears silence, and so its echo is.
  EXPECT_TRUE(WaitFor([&] { return level() < 5; }, 30s)) << Diagnostics();
  EXPECT_FALSE(WaitFor([&] { return level() >= 5; }, 3s)) << server_.Pactl({"list", "source-outputs"});
  ClickOn("btn_hang");
}

// A speaker stored by its description that is not there when the phone
// starts: the default carries the sound until it is plugged in, before the
// call (while no stream is open) or during it.
class StoredSpeakerPluggedInLater : public SoundServerCall, public ::testing::WithParamInterface<bool> {};

TEST_P(StoredSpeakerPluggedInLater, TakesTheCallsSound) {
  const bool during_call = GetParam();
  ASSERT_NO_FATAL_FAILURE(
      StartOnSoundServer({"update system set microphone_dev='Tone Microphone', speaker_dev='Headset Three'"}));
  const auto speaker = [&] { return OnlyStreamColumn(server_.ShortList("sink-inputs"), 1); };
  const auto plug_in = [&] { ASSERT_TRUE(server_.AddSink({"headset_three", "Headset Three"})) << server_.Log(); };
  if (!during_call) plug_in();
  CallAndWaitUntilConnected(kEchoNumber);
  if (during_call) {
    ASSERT_TRUE(WaitFor([&] { return speaker() == server_.SinkIndex("speaker_one"); }, 30s))
        << server_.Pactl({"list", "sink-inputs"});
    plug_in();
  }
  EXPECT_TRUE(WaitFor([&] { return speaker() == server_.SinkIndex("headset_three"); }, 30s))
      << server_.Pactl({"list", "sink-inputs"});
  EXPECT_EQ(OnlyStreamColumn(server_.ShortList("source-outputs"), 1), SourceIndex(server_, "tone_mic"));
  EXPECT_TRUE(WaitFor([&] { return window_->engine()->SoundLevels().tx > 20; }, 30s)) << Diagnostics();
  HangUpAndWaitUntilFree();
}

INSTANTIATE_TEST_SUITE_P(BeforeOrDuringTheCall, StoredSpeakerPluggedInLater, ::testing::Bool(),
                         [](const auto& when) { return when.param ? "DuringTheCall" : "BeforeTheCall"; });

TEST_F(SoundServerCall, AFrozenServerLeavesTheCallWithoutSoundUntilItRunsAgain) {
  ASSERT_NO_FATAL_FAILURE(StartOnSoundServer());

  // Still connected, but it answers nothing: opening the streams must give up.
  server_.Freeze();
  CallAndWaitUntilConnected(kEchoNumber);
  EXPECT_TRUE(WaitFor([&] { return Text("stat_callin") == SkinText("uistr_snd_away"); }, 30s)) << Text("stat_callin");
  ASSERT_TRUE(LineBusy());

  server_.Thaw();
  EXPECT_TRUE(WaitFor(
      [&] { return server_.ShortList("source-outputs").size() == 1 && server_.ShortList("sink-inputs").size() == 1; },
      30s))
      << server_.Pactl({"list", "clients"});
  EXPECT_TRUE(WaitFor([&] { return window_->engine()->SoundLevels().tx > 20; }, 30s)) << Diagnostics();
  EXPECT_TRUE(WaitFor([&] { return Text("stat_callin").empty(); }, 30s)) << Text("stat_callin");
  HangUpAndWaitUntilFree();
}

TEST_F(SoundServerCall, ARecordingIsAsLongAsTheCallAndHoldsBothSides) {
  const std::filesystem::path folder = home_.File("recordings");
  std::filesystem::create_directory(folder);
  // The far end plays its announcement (950 Hz first) before it answers and
  // echoes; the microphone plays 1000 Hz. The announcement is long enough to
  // outlast the sound server opening the streams on a loaded machine.
  ASSERT_NO_FATAL_FAILURE(StartOnSoundServer(
      {"update system set codec='PCMA|PCMU', rcd_path='" + folder.string() + "'"}, {"--announcement", "4"}));

  ClickOn("call_rcd");
  const auto started = std::chrono::steady_clock::now();
  Dial("603");
  ASSERT_TRUE(WaitFor([&] { return window_->engine()->CurrentCallSeconds() >= 8; }, 60s)) << Diagnostics();
  ClickOn("btn_hang");
  ClickOn("call_rcd");
  const double lasted = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path());
  ASSERT_EQ(files.size(), 1u);
  const WavFile wav = ReadWav(files[0]);
  ASSERT_TRUE(wav.ok);
  const auto rate = static_cast<unsigned>(wav.rate);
  EXPECT_NEAR(static_cast<double>(wav.samples.size()) / rate, lasted, 0.2);
  const auto loudest = [&](double tone) {
    return stack::test::LoudestTone(wav.samples, tone, rate, rate / 10, rate / 10);
  };
  EXPECT_GT(loudest(1000.0), 1000.0) << "the microphone";
  EXPECT_GT(loudest(950.0), 1000.0) << "the far end";
}

}  // namespace
}  // namespace tellaro::testing
