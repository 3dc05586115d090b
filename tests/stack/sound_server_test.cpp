// The sound-server backend against a PulseAudio daemon of the test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "stack/bridge.h"
#include "stack/sound_manager.h"
#include "support/sound_server.h"
#include "tests/stack/audio_probe.h"

namespace tellaro::stack {
namespace {

using namespace std::chrono_literals;

bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit = 30s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

int IndexOf(const std::vector<SoundDeviceInfo>& devices, const std::string& name) {
  const auto it = std::find_if(devices.begin(), devices.end(), [&](const auto& d) { return d.name == name; });
  return it == devices.end() ? -1 : static_cast<int>(it - devices.begin());
}

// The server's index of the module that made the device `name`, or "".
std::string ModuleOf(const testing::SoundServer& server, const std::string& name) {
  for (const std::string& line : server.ShortList("modules")) {
    if (line.find("_name=" + name + " ") != std::string::npos) return line.substr(0, line.find('\t'));
  }
  return "";
}

// Column 1 of the single line of `pactl list short <what>` (the device a
// stream runs on), or -1.
int OnlyStreamsDevice(const testing::SoundServer& server, const std::string& what) {
  const std::vector<std::string> lines = server.ShortList(what);
  if (lines.size() != 1) return -1;
  return std::stoi(lines[0].substr(lines[0].find('\t') + 1));
}

class SoundServerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server_.Start()) << server_.Log(); }

  testing::SoundServer server_;
  Bridge bridge_;
};

TEST_F(SoundServerTest, ListsDefaultThenSinksAndSourcesByDescription) {
  SoundManager sound(bridge_);
  const std::vector<SoundDeviceInfo> devices = sound.Devices();
  std::vector<std::string> names;
  for (const SoundDeviceInfo& d : devices) names.push_back(d.name);
  // The sinks' monitors are no microphones.
  EXPECT_EQ(names, (std::vector<std::string>{"default", "Speaker One", "Headset Two", "Tone Microphone"}));
  ASSERT_EQ(devices.size(), 4u);
  EXPECT_GT(devices[0].input_channels, 0);
  EXPECT_GT(devices[0].output_channels, 0);
  EXPECT_EQ(devices[1].input_channels, 0);
  EXPECT_GT(devices[1].output_channels, 0);
  EXPECT_GT(devices[3].input_channels, 0);
  EXPECT_EQ(devices[3].output_channels, 0);
  EXPECT_EQ(sound.DefaultDevices(), (SoundManager::DevicePair{0, 0}));
}

TEST_F(SoundServerTest, StreamsCarryTheApplicationsNameIconAndPhoneRole) {
  SoundManager sound(bridge_);
  ASSERT_TRUE(bridge_.Connect(Bridge::kSoundSlot, Bridge::kSoundSlot));  // the loop-back test needs the sound
  ASSERT_TRUE(sound.SetDevices(SoundManager::kDefaultDevice, SoundManager::kDefaultDevice));
  EXPECT_FALSE(sound.OnNullDevice());
  for (const char* what : {"sink-inputs", "source-outputs"}) {
    const std::string list = server_.Pactl({"list", what});
    EXPECT_NE(list.find("application.name = \"Tellaro\""), std::string::npos) << what << list;
    EXPECT_NE(list.find("application.icon_name = \"tellaro\""), std::string::npos) << what << list;
    EXPECT_NE(list.find("media.role = \"phone\""), std::string::npos) << what << list;
  }
}

TEST_F(SoundServerTest, ChoosingASinkByDescriptionPlaysThere) {
  SoundManager sound(bridge_);
  const auto devices = sound.Devices();
  const int headset = IndexOf(devices, "Headset Two");
  ASSERT_GE(headset, 0);
  ASSERT_TRUE(bridge_.Connect(Bridge::kSoundSlot, Bridge::kSoundSlot));
  ASSERT_TRUE(sound.SetDevices(SoundManager::kDefaultDevice, headset));
  EXPECT_EQ(sound.CurrentDevices(), (SoundManager::DevicePair{0, headset}));
  const std::vector<std::string> inputs = server_.ShortList("sink-inputs");
  ASSERT_EQ(inputs.size(), 1u);
  // `index sink client driver spec`
  EXPECT_EQ(std::stoi(inputs[0].substr(inputs[0].find('\t') + 1)), server_.SinkIndex("headset_two")) << inputs[0];
}

TEST_F(SoundServerTest, TheSourcesToneReachesTheBridge) {
  SoundManager sound(bridge_);
  const auto devices = sound.Devices();
  const int mic = IndexOf(devices, "Tone Microphone");
  ASSERT_GE(mic, 0);
  auto far_end = std::make_shared<test::ProbePort>(bridge_.ClockRate());
  const int slot = bridge_.AddPort(far_end);
  ASSERT_TRUE(bridge_.Connect(Bridge::kSoundSlot, slot));
  ASSERT_TRUE(sound.SetDevices(mic, SoundManager::kDefaultDevice));
  EXPECT_TRUE(WaitFor([&] {
    const auto tail = far_end->Tail(bridge_.ClockRate() / 5);
    return tail.size() == bridge_.ClockRate() / 5 && test::ToneAmplitude(tail, 1000, bridge_.ClockRate()) > 500;
  }));
}

TEST_F(SoundServerTest, StreamsAreOpenOnlyWhileSomethingNeedsThem) {
  SoundManager sound(bridge_);
  ASSERT_TRUE(sound.SetDevices(SoundManager::kDefaultDevice, SoundManager::kDefaultDevice));
  // Choosing opens the devices for a moment, then nothing needs them.
  ASSERT_TRUE(WaitFor([&] { return server_.ShortList("source-outputs").empty(); }))
      << server_.Pactl({"list", "clients"});
  EXPECT_TRUE(server_.ShortList("sink-inputs").empty());
  EXPECT_FALSE(sound.DeviceOpen());

  ASSERT_TRUE(bridge_.Connect(Bridge::kSoundSlot, Bridge::kSoundSlot));
  ASSERT_TRUE(WaitFor([&] { return server_.ShortList("source-outputs").size() == 1; }));
  EXPECT_EQ(server_.ShortList("sink-inputs").size(), 1u);
  const std::uint64_t ticks = bridge_.Ticks();
  EXPECT_TRUE(WaitFor([&] { return bridge_.Ticks() > ticks + 10; }));

  ASSERT_TRUE(bridge_.Disconnect(Bridge::kSoundSlot, Bridge::kSoundSlot));
  // About a second later both streams are gone.
  const auto released = std::chrono::steady_clock::now();
  ASSERT_TRUE(WaitFor([&] { return server_.ShortList("source-outputs").empty(); }));
  EXPECT_GE(std::chrono::steady_clock::now() - released, SoundManager::kLinger / 2);
  EXPECT_TRUE(server_.ShortList("sink-inputs").empty());
}

TEST_F(SoundServerTest, ARestartedServerCarriesTheSoundAgainWithoutBeingAsked) {
  SoundManager sound(bridge_);
  std::mutex told_mutex;
  std::vector<bool> told;
  sound.SetAvailabilityHandler([&](bool available) {
    std::lock_guard lock(told_mutex);
    told.push_back(available);
  });
  const auto devices = sound.Devices();
  const int headset = IndexOf(devices, "Headset Two");
  ASSERT_TRUE(bridge_.Connect(Bridge::kSoundSlot, Bridge::kSoundSlot));
  ASSERT_TRUE(sound.SetDevices(SoundManager::kDefaultDevice, headset));

  server_.Kill();
  // The bridge's clock goes on meanwhile: the null device stands in.
  const std::uint64_t ticks = bridge_.Ticks();
  ASSERT_TRUE(WaitFor([&] { return bridge_.Ticks() > ticks + 25; }));
  ASSERT_TRUE(server_.Start()) << server_.Log();
  const auto restarted = std::chrono::steady_clock::now();
  ASSERT_TRUE(WaitFor([&] {
    return OnlyStreamsDevice(server_, "sink-inputs") == server_.SinkIndex("headset_two") &&
           server_.ShortList("source-outputs").size() == 1;
  }));
  std::printf("streams back %lld ms after the server\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now() - restarted)
                                         .count()));
  EXPECT_EQ(sound.CurrentDevices(), (SoundManager::DevicePair{0, headset}));
  std::lock_guard lock(told_mutex);
  EXPECT_EQ(told, (std::vector<bool>{false, true}));
}

TEST_F(SoundServerTest, AChosenSinkUnpluggedGivesWayToTheDefaultAndIsUsedAgainWhenItReturns) {
  SoundManager sound(bridge_);
  const auto devices = sound.Devices();
  const int headset = IndexOf(devices, "Headset Two");
  ASSERT_TRUE(bridge_.Connect(Bridge::kSoundSlot, Bridge::kSoundSlot));
  ASSERT_TRUE(sound.SetDevices(SoundManager::kDefaultDevice, headset));
  ASSERT_EQ(OnlyStreamsDevice(server_, "sink-inputs"), server_.SinkIndex("headset_two"));

  const std::string module = ModuleOf(server_, "headset_two");
  ASSERT_FALSE(module.empty()) << server_.Pactl({"list", "short", "modules"});
  server_.Pactl({"unload-module", module});
  ASSERT_TRUE(WaitFor([&] { return OnlyStreamsDevice(server_, "sink-inputs") == server_.SinkIndex("speaker_one"); }))
      << server_.Pactl({"list", "sink-inputs"});

  server_.Pactl({"load-module", "module-null-sink", "rate=48000", "sink_name=headset_two"});
  ASSERT_TRUE(WaitFor([&] { return OnlyStreamsDevice(server_, "sink-inputs") == server_.SinkIndex("headset_two"); }))
      << server_.Pactl({"list", "sink-inputs"});
  EXPECT_EQ(server_.ShortList("source-outputs").size(), 1u);
}

}  // namespace
}  // namespace tellaro::stack
