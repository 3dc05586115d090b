#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "stack/echo_canceller.h"
#include "stack/pulse_session.h"
#include "stack/sound_device.h"

namespace tellaro::stack {

class Bridge;
class PortAudioSession;
class SoundPort;

// Owns the sound device that drives the bridge: opens the sound server's
// devices (or, where no server answers, PortAudio's) by device index, falls
// back to the null device when there is none or it is lost (it
// reports so, or stops asking for frames for 3 s); a call goes
// on, just without sound. Puts the device into the bridge's slot 0. All
// members are for control threads, never the audio thread.
class SoundManager {
 public:
  static constexpr int kDefaultDevice = -1;  // the system's default device
  static constexpr int kNullDevice = -99;    // no hardware: the null device

  struct Options {
    bool use_hardware = true;  // false: never touch the sound server or PortAudio (tests, servers)
    int echo_tail_ms = EchoCanceller::kDefaultTailMs;  // 0: no echo cancellation
  };
  struct DevicePair {
    int capture = kNullDevice;
    int playback = kNullDevice;
    bool operator==(const DevicePair&) const = default;
  };

  // Starts on the null device; call SetDevices to open hardware.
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
  // Opens capture and playback by index (kDefaultDevice for the default);
  // when that fails the null device runs instead and false is returned.
  bool SetDevices(int capture, int playback);
  // The devices in use, as given to SetDevices; kNullDevice on the null device.
  DevicePair CurrentDevices() const;
  void UseNullDevice();
  // Runs on a device made elsewhere (for example a file-backed one).
  void UseDevice(std::unique_ptr<SoundDevice> device);
  bool OnNullDevice() const;
  // Echo tail for devices opened from now on; 0 turns cancellation off.
  void SetEchoTail(int ms);

 private:
  void Install(std::unique_ptr<SoundDevice> device, DevicePair ids, bool null);
  void InstallNull();
  PortAudioSession* PortAudio();
  PulseSession* Pulse();
  bool SetServerDevices(PulseSession& pulse, int capture, int playback);
  void Supervise();

  Bridge& bridge_;
  Options options_;
  mutable std::mutex mutex_;
  std::unique_ptr<PortAudioSession> portaudio_;
  std::shared_ptr<PulseSession> pulse_;
  std::vector<PulseDeviceEntry> listed_;  // the server's devices as last listed
  std::unique_ptr<SoundDevice> device_;
  std::shared_ptr<SoundPort> port_;
  DevicePair current_;
  bool null_ = true;

  // Loss reports from device threads, handled on the supervisor thread.
  std::mutex loss_mutex_;
  std::condition_variable loss_cv_;
  std::uint64_t generation_ = 0;   // of the installed device
  std::uint64_t lost_ = 0;         // generation reported lost
  std::uint64_t watched_generation_ = 0;  // a device whose clock may stall
  bool stop_ = false;
  std::thread supervisor_;
};

}  // namespace tellaro::stack
