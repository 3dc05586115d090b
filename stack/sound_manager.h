#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "stack/echo_canceller.h"
#include "stack/pulse_session.h"
#include "stack/sound_device.h"

namespace tellaro::stack {

class Bridge;
class PortAudioSession;
class SoundPort;

// Owns the sound device that drives the bridge: the sound server's devices
// (or, where no server answers, PortAudio's) chosen by index, the null device
// when there is none or the chosen one is lost (it reports so, or stops asking
// for frames for 3 s); a call goes on, just without sound. A lost sound server
// is tried again, more and more seldom up to every few seconds, while sound is
// needed; when it answers, the chosen devices come back by themselves. A
// chosen server device that is missing gives way to the default until it
// appears again. The device is open
// only while something needs it: while the bridge's slot 0 has a connection
// (a call, a tone, the loop-back test, a recording) and for a second after,
// or for a second after Touch (a level meter on show). Meanwhile nothing of
// the manager's runs, not even a clock. All members are for control threads,
// never the audio thread.
class SoundManager {
 public:
  static constexpr int kDefaultDevice = -1;  // the system's default device
  static constexpr int kNullDevice = -99;    // no hardware: the null device
  // How long the device stays open after its last user: a key tone followed
  // by a call does not open it twice.
  static constexpr std::chrono::milliseconds kLinger{1000};

  struct Options {
    bool use_hardware = true;  // false: never touch the sound server or PortAudio (tests, servers)
    int echo_tail_ms = EchoCanceller::kDefaultTailMs;  // 0: no echo cancellation
  };
  struct DevicePair {
    int capture = kNullDevice;
    int playback = kNullDevice;
    bool operator==(const DevicePair&) const = default;
  };

  // Chooses the null device; SetDevices chooses hardware.
  explicit SoundManager(Bridge& bridge, Options options);
  explicit SoundManager(Bridge& bridge) : SoundManager(bridge, Options{}) {}
  ~SoundManager();
  SoundManager(const SoundManager&) = delete;
  SoundManager& operator=(const SoundManager&) = delete;

  // Uses a sound-server connection made earlier; without one the manager
  // connects when it first needs devices.
  void UseServer(std::shared_ptr<PulseSession> pulse);
  // The hardware devices, in index order (empty without hardware). With a
  // sound server, "default" comes first and the indexes refer to the list
  // given out last.
  std::vector<SoundDeviceInfo> Devices();
  // The system's default capture and playback indexes (kNullDevice when none).
  DevicePair DefaultDevices();
  // Chooses capture and playback by index (kDefaultDevice for the default)
  // and opens them at once, for at least kLinger; when that fails the null
  // device is chosen instead and false is returned.
  bool SetDevices(int capture, int playback);
  // Chooses the sound server's capture and playback by the names its list
  // shows. One the server does not have yet gives way to the default and is
  // taken as soon as it appears. False without a sound server; then nothing
  // changed.
  bool SetServerDevicesByName(const std::string& capture, const std::string& playback);
  // The devices chosen, as given to SetDevices; kNullDevice on the null device.
  DevicePair CurrentDevices() const;
  void UseNullDevice();
  // Chooses a device made elsewhere (for example a file-backed one); it is
  // started and stopped as the sound is needed.
  void UseDevice(std::unique_ptr<SoundDevice> device);
  bool OnNullDevice() const;
  // True while a device runs and clocks the bridge.
  bool DeviceOpen() const;
  // Keeps the device open (opening it if need be) for kLinger from now.
  void Touch();
  // Told false when the sound server chosen stops carrying the sound (the
  // null device stands in), true when it carries it again. Runs on a thread
  // of the manager's with its lock held: it must not call the manager.
  void SetAvailabilityHandler(std::function<void(bool available)> handler);

 private:
  using Clock = std::chrono::steady_clock;
  enum class Choice { kNull, kServer, kPortAudio, kGiven };

  // All with mutex_ held.
  bool Open();
  void Close();
  void Reopen();
  void ChooseNull();
  bool Install(std::unique_ptr<SoundDevice> device, bool null);
  PortAudioSession* PortAudio();
  // The server's connection, made anew when the last one broke.
  PulseSession* Pulse();
  void Watch();
  std::unique_ptr<SoundDevice> OpenServerDevices();
  void ServerAvailable(bool available);
  // False when the open server device runs elsewhere than chosen.
  bool OnChosenDevices() const;
  bool ChooseServerDevices(PulseSession& pulse, int capture, int playback);
  // Takes the devices still awaited by name that `devices` holds.
  void TakeAwaitedDevices(const std::vector<PulseDeviceEntry>& devices);

  void KeepOpenFor(Clock::duration time);
  void Supervise();

  Bridge& bridge_;
  Options options_;
  mutable std::mutex mutex_;
  std::unique_ptr<PortAudioSession> portaudio_;
  std::shared_ptr<PulseSession> pulse_;
  std::vector<PulseDeviceEntry> listed_;  // the server's devices as last listed
  Choice choice_ = Choice::kNull;
  DevicePair current_;
  std::string server_capture_;   // the server's names chosen; empty: its default
  std::string server_playback_;
  // Names chosen that the server did not have yet; empty: none awaited.
  std::string awaited_capture_;
  std::string awaited_playback_;
  // The server's device is away: the null device stands in until retry_at_.
  bool server_away_ = false;
  Clock::time_point retry_at_{};
  Clock::duration retry_delay_{};
  std::function<void(bool)> on_availability_;
  DevicePair portaudio_devices_;  // PortAudio's indexes, the defaults resolved
  std::unique_ptr<SoundDevice> given_;  // a device from UseDevice while closed
  std::unique_ptr<SoundDevice> device_;  // the running device
  std::shared_ptr<SoundPort> port_;

  // Demand and loss reports, handled on the supervisor thread.
  std::mutex loss_mutex_;
  std::condition_variable loss_cv_;
  Clock::time_point keep_until_{};  // open at least until then
  bool demand_changed_ = false;
  bool devices_added_ = false;     // the server has a new sink or source
  std::uint64_t generation_ = 0;   // of the installed device
  std::uint64_t lost_ = 0;         // generation reported lost
  std::uint64_t watched_generation_ = 0;  // a device whose clock may stall
  bool stop_ = false;
  std::thread supervisor_;
};

}  // namespace tellaro::stack
