/*
 * Unit tests of the sound layer that need no sound server: the null device's real-time clock,
 * SoundManager moving between the null device, file-backed devices and hardware, and echo
 * cancellation both in EchoCanceller alone and through SoundPort on a Bridge. Most tests build a
 * Bridge, attach ProbePorts as far ends, hand SoundManager a device, then poll with WaitFor until
 * ticks, meters or recorded samples show the expected effect. File devices let a test feed a known
 * tone into the microphone and read back what the speaker got from a WAV file.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "stack/bridge.h"
#include "stack/echo_canceller.h"
#include "stack/file_sound_device.h"
#include "stack/null_sound_device.h"
#include "stack/sound_port.h"
#include "stack/sound_manager.h"
#include "support/temp_folder.h"
#include "support/wav_file.h"
#include "tests/stack/audio_probe.h"

namespace tellaro::stack {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Polls `done` for up to a minute: generous for a loaded machine, and it
// returns as soon as the condition holds.
bool WaitFor(const std::function<bool()>& done) {
  // The condition is checked before the deadline on every pass, so a condition that already holds
  // returns true at once, and polling every 5 ms keeps that delay short.
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

TEST(NullSoundDevice, ClockTicksInRealTimeAndNeverRunsAhead) {
  // At 16000 Hz each frame is 320 samples, which is 20 ms, and the null device's capture is
  // expected to be pure silence.
  NullSoundDevice device(16000);
  std::atomic<int> frames{0};
  std::atomic<bool> sizes_ok{true};
  const auto start = std::chrono::steady_clock::now();
  device.Start(
      [&](std::span<const std::int16_t> capture, std::span<std::int16_t> playback) {
        // The handler runs on the device's own thread, so its findings go into atomics instead of
        // gtest checks.
        if (capture.size() != 320 || playback.size() != 320 || test::Peak(capture) != 0) sizes_ok = false;
        ++frames;
      },
      nullptr);
  ASSERT_TRUE(WaitFor([&] { return frames.load() >= 25; }));
  device.Stop();
  const auto elapsed = std::chrono::steady_clock::now() - start;
  const int seen = frames.load();
  // A real-time clock may run late on a busy machine but never early: n
  // frames take at least (n - 1) * 20 ms.
  EXPECT_GE(elapsed, (seen - 1) * 20ms);
  EXPECT_TRUE(sizes_ok.load());
  // 60 ms is three frame periods, long enough for any frame delivered after Stop to show up in the
  // count.
  std::this_thread::sleep_for(60ms);
  EXPECT_EQ(frames.load(), seen);  // stopped means stopped
}

TEST(SoundManager, StartsOnTheNullDeviceWhichDrivesTheBridge) {
  Bridge bridge;
  // Without hardware the device list is empty and the manager starts on the null device at both
  // ends.
  SoundManager sound(bridge, {.use_hardware = false});
  EXPECT_TRUE(sound.OnNullDevice());
  EXPECT_EQ(sound.CurrentDevices(), (SoundManager::DevicePair{SoundManager::kNullDevice, SoundManager::kNullDevice}));
  EXPECT_TRUE(sound.Devices().empty());
  auto far_end = std::make_shared<test::ProbePort>(8000, 600.0, 5000.0);
  const int call = bridge.AddPort(far_end);
  // Connecting both directions makes the sound slot needed, which is what starts the null device's
  // clock.
  bridge.Connect(call, Bridge::kSoundSlot);
  bridge.Connect(Bridge::kSoundSlot, call);
  ASSERT_TRUE(WaitFor([&] { return bridge.Ticks() >= 10; }));
  // The far end is heard on slot 0 even without a speaker.
  ASSERT_TRUE(WaitFor([&] { return bridge.SignalLevels(Bridge::kSoundSlot).tx > 40; }));
  // With hardware disabled, choosing the default device fails; the manager stays on the null
  // device and its clock keeps ticking.
  EXPECT_FALSE(sound.SetDevices(SoundManager::kDefaultDevice, SoundManager::kDefaultDevice));
  EXPECT_TRUE(sound.OnNullDevice());
  const auto before = bridge.Ticks();
  ASSERT_TRUE(WaitFor([&] { return bridge.Ticks() >= before + 5; }));
}

TEST(SoundManager, TheNullDevicesClockRunsOnlyWhileSomethingNeedsTheSound) {
  Bridge bridge;
  SoundManager sound(bridge, {.use_hardware = false});
  // With no connection yet nothing needs the sound, so 200 ms pass without a single bridge tick.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(bridge.Ticks(), 0u) << "no clock runs while nothing needs the sound";
  EXPECT_FALSE(sound.DeviceOpen());

  ASSERT_TRUE(bridge.Connect(Bridge::kSoundSlot, Bridge::kSoundSlot));
  ASSERT_TRUE(WaitFor([&] { return bridge.Ticks() >= 5; }));
  ASSERT_TRUE(bridge.Disconnect(Bridge::kSoundSlot, Bridge::kSoundSlot));
  // Removing the only connection lets the device close after a delay; the wait covers that delay.
  ASSERT_TRUE(WaitFor([&] { return !sound.DeviceOpen(); }));
  const std::uint64_t stopped = bridge.Ticks();
  // The clock kept running for about a second after the last user.
  EXPECT_GE(stopped, 5u + 40u);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(bridge.Ticks(), stopped);

  // A look at the meters opens it again for a while.
  sound.Touch();
  ASSERT_TRUE(WaitFor([&] { return bridge.Ticks() > stopped; }));
  ASSERT_TRUE(WaitFor([&] { return !sound.DeviceOpen(); }));
}

TEST(SoundManager, LoopBackPlaysTheMicrophoneOnTheSpeaker) {
  testing::TempFolder dir;
  // One second of an 850 Hz tone at amplitude 9000 becomes the microphone input.
  const auto speech = test::Sine(850.0, 9000.0, 16000, 16000);
  ASSERT_TRUE(testing::WriteWav(dir.File("mic.wav"), 16000, speech));
  std::string error;
  auto device = FileSoundDevice::Open({.capture_path = dir.File("mic.wav"),
                                       .playback_path = dir.File("speaker.wav"),
                                       .realtime = false},
                                      &error);
  ASSERT_TRUE(device) << error;
  FileSoundDevice* file_device = device.get();

  Bridge bridge(16000);
  SoundManager sound(bridge, {.use_hardware = false, .echo_tail_ms = 0});
  // The connection is made before the device is handed over, so the file device is needed from its
  // first frame.
  ASSERT_TRUE(bridge.Connect(Bridge::kSoundSlot, Bridge::kSoundSlot));
  sound.UseDevice(std::move(device));
  EXPECT_FALSE(sound.OnNullDevice());
  // Sixty frames take the run past the one second of capture audio into the silence after it.
  ASSERT_TRUE(WaitFor([&] { return file_device->Frames() >= 60; }));
  sound.UseNullDevice();  // stops the file device

  const auto played = testing::ReadWav(dir.File("speaker.wav")).samples;
  ASSERT_GE(played.size(), 50u * 320);
  // The first second (the capture file) comes back on the speaker; after it
  // the capture is silent and so is the speaker.
  EXPECT_NEAR(test::ToneAmplitude(std::span(played).subspan(3200, 8000), 850.0, 16000), 9000.0, 200.0);
  // The checked window starts at 16000 + 640, one second plus two 320-sample frames, which leaves
  // room for delay in the path before the speaker must be silent.
  EXPECT_EQ(test::Peak(std::span(played).subspan(16000 + 640, 3200)), 0);
}

TEST(SoundManager, SpeakerLevelAndMeterFollowTheTxGain) {
  testing::TempFolder dir;
  std::string error;
  auto device = FileSoundDevice::Open(
      {.playback_path = dir.File("speaker.wav"), .rate = 8000, .realtime = false}, &error);
  ASSERT_TRUE(device) << error;
  FileSoundDevice* file_device = device.get();
  Bridge bridge(16000);
  SoundManager sound(bridge, {.use_hardware = false, .echo_tail_ms = 0});
  auto far_end = std::make_shared<test::ProbePort>(8000, 1000.0, 2000.0);
  bridge.Connect(bridge.AddPort(far_end), Bridge::kSoundSlot);
  // The far end plays its 1000 Hz tone at amplitude 2000; a tx gain of 3 on the sound slot should
  // give 2000 * 3 = 6000 on the speaker.
  bridge.SetTxGain(Bridge::kSoundSlot, 3.0f);
  sound.UseDevice(std::move(device));
  ASSERT_TRUE(WaitFor([&] { return file_device->Frames() >= 50; }));
  // Buffered playback is written out so the WAV file holds everything played before it is read.
  file_device->FlushPlayback();
  const auto played = testing::ReadWav(dir.File("speaker.wav")).samples;
  // At 8000 Hz a 20 ms frame is 160 samples, so this asks for at least 40 frames of output.
  ASSERT_GE(played.size(), 40u * 160);
  EXPECT_NEAR(test::ToneAmplitude(std::span(played).subspan(1600, 4000), 1000.0, 8000), 6000.0, 200.0);
  // The slot's tx meter is also checked above a level, after the gain of 3.
  EXPECT_GT(bridge.SignalLevels(Bridge::kSoundSlot).tx, 60);
}

TEST(SoundManager, LostDeviceFallsBackToTheNullDeviceAndTheCallGoesOn) {
  testing::TempFolder dir;
  // 8000 samples at 16000 Hz is half a second of a 500 Hz tone at amplitude 5000.
  ASSERT_TRUE(testing::WriteWav(dir.File("mic.wav"), 16000, test::Sine(500.0, 5000.0, 16000, 8000)));
  std::string error;
  // kLost turns the end of the capture file into a device loss; realtime paces it, so the loss
  // comes half a second in.
  auto device = FileSoundDevice::Open({.capture_path = dir.File("mic.wav"),
                                       .at_end = FileSoundDevice::AtEnd::kLost,
                                       .realtime = true},
                                      &error);
  ASSERT_TRUE(device) << error;

  Bridge bridge(16000);
  SoundManager sound(bridge, {.use_hardware = false, .echo_tail_ms = 0});
  auto call = std::make_shared<test::ProbePort>(8000, 700.0, 4000.0);
  const int slot = bridge.AddPort(call);
  bridge.Connect(slot, Bridge::kSoundSlot);
  bridge.Connect(Bridge::kSoundSlot, slot);
  sound.UseDevice(std::move(device));
  // The microphone reaches the call while the device lives...
  ASSERT_TRUE(WaitFor([&] { return test::ToneAmplitude(call->Tail(1600), 500.0, 8000) > 4000.0; }));
  // ...then the device is lost half a second in and the null device takes over.
  ASSERT_TRUE(WaitFor([&] { return sound.OnNullDevice(); }));
  // After the loss the capture side reports kNullDevice rather than the file device.
  EXPECT_EQ(sound.CurrentDevices().capture, SoundManager::kNullDevice);
  // The switch must leave the bridge's connections as they were.
  EXPECT_TRUE(bridge.IsConnected(slot, Bridge::kSoundSlot));
  const auto ticks = bridge.Ticks();
  ASSERT_TRUE(WaitFor([&] { return bridge.Ticks() > ticks + 10; }));
  EXPECT_GT(call->Received().size(), 0u);
}

// A driver that opens fine and then never asks for a frame.
class StalledDevice final : public SoundDevice {
 public:
  unsigned ClockRate() const override { return 48000; }
  bool Start(FrameHandler, LossHandler) override { return true; }
  void Stop() override {}
};

TEST(SoundManager, DeviceThatStopsTickingIsReplacedByTheNullDevice) {
  Bridge bridge(16000);
  SoundManager sound(bridge, {.use_hardware = false});
  auto call = std::make_shared<test::ProbePort>(8000, 700.0, 4000.0);
  const int slot = bridge.AddPort(call);
  bridge.Connect(slot, Bridge::kSoundSlot);
  sound.UseDevice(std::make_unique<StalledDevice>());
  EXPECT_FALSE(sound.OnNullDevice());
  // No loss handler is ever called here, yet the manager must still switch to the null device.
  ASSERT_TRUE(WaitFor([&] { return sound.OnNullDevice(); }));
  EXPECT_TRUE(bridge.IsConnected(slot, Bridge::kSoundSlot));
  const auto ticks = bridge.Ticks();
  ASSERT_TRUE(WaitFor([&] { return bridge.Ticks() > ticks + 5; }));
}

TEST(SoundManager, HardwareListIsWellFormedAndBadIndexesFallBack) {
  Bridge bridge;
  // Uses the machine's real hardware, so only the list's form is checked, never its contents.
  SoundManager sound(bridge);
  const auto devices = sound.Devices();
  for (const auto& d : devices) {
    std::size_t chars = 0;
    // Counts UTF-8 characters: bytes of the form 10xxxxxx continue a character, so every other
    // byte starts one; a two-byte "é" counts once toward the limit of 63.
    for (unsigned char c : d.name) chars += (c & 0xC0) != 0x80;
    EXPECT_LE(chars, 63u) << d.name;
    EXPECT_GE(d.input_channels, 0);
    EXPECT_GE(d.output_channels, 0);
  }
  const auto defaults = sound.DefaultDevices();
  for (int index : {defaults.capture, defaults.playback}) {
    // Each default is either kNullDevice or a valid index into the list.
    EXPECT_TRUE(index == SoundManager::kNullDevice || (index >= 0 && index < static_cast<int>(devices.size())));
  }
  // Five past the end is never a valid index; SetDevices fails and the null device keeps the clock
  // running.
  const int past_end = static_cast<int>(devices.size()) + 5;
  EXPECT_FALSE(sound.SetDevices(past_end, past_end));
  EXPECT_TRUE(sound.OnNullDevice());
  const auto ticks = bridge.Ticks();
  ASSERT_TRUE(WaitFor([&] { return bridge.Ticks() > ticks + 3; }));
}

TEST(EchoCanceller, RemovesAnEchoOfThePlayedSignal) {
  constexpr unsigned kRate = 16000;
  // kFrame is 320 samples, 20 ms, and kDelay is 640 samples.
  constexpr std::size_t kFrame = kRate / 50;
  constexpr std::size_t kDelay = 40 * kRate / 1000;  // 40 ms from speaker to microphone
  EchoCanceller canceller(kRate, EchoCanceller::kDefaultTailMs);
  // A fixed seed makes the noise, and so the result, the same on every run.
  std::mt19937 random(7);
  std::normal_distribution<double> noise(0.0, 3000.0);
  // The zeros in front stand for the time before anything was played: on the first frame base is
  // kFrame, and samples kFrame to 2 * kFrame - 1 fall inside the zero prefix of kDelay + kFrame
  // samples.
  std::vector<std::int16_t> played_history(kDelay + kFrame, 0);
  std::vector<std::int16_t> played(kFrame);
  std::vector<std::int16_t> captured(kFrame);
  std::vector<std::int16_t> out(kFrame);
  double echo_energy = 0.0;
  double residual_energy = 0.0;
  for (int f = 0; f < 50 * 12; ++f) {
    for (auto& s : played) s = static_cast<std::int16_t>(std::clamp(noise(random), -32000.0, 32000.0));
    played_history.insert(played_history.end(), played.begin(), played.end());
    const std::size_t base = played_history.size() - kFrame - kDelay;
    // The microphone hears the speaker's samples from kDelay earlier at half the amplitude and
    // nothing else.
    for (std::size_t i = 0; i < kFrame; ++i) captured[i] = static_cast<std::int16_t>(played_history[base + i] / 2);
    canceller.Process(captured, played, out);
    // Only frames 400 to 599, the last four seconds, are measured, after the canceller has had
    // time to adapt.
    if (f >= 50 * 8) {  // after eight seconds of adaptation
      echo_energy += test::Rms(captured) * test::Rms(captured);
      residual_energy += test::Rms(out) * test::Rms(out);
    }
  }
  // At least 20 dB less echo.
  EXPECT_LT(residual_energy, echo_energy / 100.0);
}

// A far end whose speech is noise-like, which is what echo cancellers are
// built for.
class NoisePort final : public MediaPort {
 public:
  explicit NoisePort(unsigned rate) : rate_(rate) {}
  unsigned ClockRate() const override { return rate_; }
  // Holds only the latest frame, so each read shows what the far end heard on the most recent
  // tick.
  void PutFrame(std::span<const std::int16_t> frame) override { last_heard_.assign(frame.begin(), frame.end()); }
  bool GetFrame(std::span<std::int16_t> frame) override {
    for (auto& s : frame) s = static_cast<std::int16_t>(std::clamp(noise_(random_), -32000.0, 32000.0));
    return true;
  }
  const std::vector<std::int16_t>& last_heard() const { return last_heard_; }

 private:
  const unsigned rate_;
  // A fixed seed keeps the far end's noise the same on every run.
  std::mt19937 random_{11};
  std::normal_distribution<double> noise_{0.0, 3000.0};
  std::vector<std::int16_t> last_heard_;
};

TEST(SoundPort, FarEndDoesNotHearItsOwnEchoFromTheSpeaker) {
  constexpr unsigned kRate = 16000;
  constexpr std::size_t kFrame = kRate / 50;
  Bridge bridge(kRate);
  // Gives the bridge a SoundPort whose echo canceller uses the default tail, in place of a device.
  auto port = std::make_shared<SoundPort>(kRate, EchoCanceller::kDefaultTailMs);
  bridge.SetSoundPort(port);
  auto far_end = std::make_shared<NoisePort>(kRate);
  const int call = bridge.AddPort(far_end);
  bridge.Connect(call, Bridge::kSoundSlot);
  bridge.Connect(Bridge::kSoundSlot, call);

  // The room: what the speaker played comes back into the microphone 60 ms
  // later at half the amplitude.
  std::vector<std::int16_t> room(3 * kFrame + kFrame, 0);
  std::vector<std::int16_t> capture(kFrame);
  std::vector<std::int16_t> playback(kFrame);
  double echo = 0.0;
  double heard = 0.0;
  for (int f = 0; f < 50 * 12; ++f) {
    for (std::size_t i = 0; i < kFrame; ++i) capture[i] = static_cast<std::int16_t>(room[i] / 2);
    // The bridge ticks inside Exchange, so what the speaker plays and what the far end hears both
    // come from this exchange's capture.
    port->Exchange(capture, playback, [&] { bridge.Tick(); });
    room.erase(room.begin(), room.begin() + kFrame);
    room.insert(room.end(), playback.begin(), playback.end());
    if (f >= 50 * 8) {
      echo += test::Rms(capture) * test::Rms(capture);
      heard += test::Rms(far_end->last_heard()) * test::Rms(far_end->last_heard());
    }
  }
  // A positive echo shows the room really fed the speaker back into the microphone.
  EXPECT_GT(echo, 0.0);
  EXPECT_LT(heard, echo / 100.0);  // at least 20 dB quieter
}

}  // namespace
}  // namespace tellaro::stack
