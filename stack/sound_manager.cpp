#include "stack/sound_manager.h"

#include <chrono>
#include <utility>

#include "stack/bridge.h"
#include "stack/null_sound_device.h"
#include "stack/portaudio_device.h"
#include "stack/pulse_device.h"
#include "stack/sound_port.h"

namespace tellaro::stack {

namespace {
constexpr auto kWatchPeriod = std::chrono::milliseconds(500);
// A device that has not asked for a frame for this long is gone.
constexpr auto kStallLimit = std::chrono::seconds(3);
}  // namespace

SoundManager::SoundManager(Bridge& bridge, Options options) : bridge_(bridge), options_(options) {
  supervisor_ = std::thread([this] { Supervise(); });
  std::lock_guard lock(mutex_);
  InstallNull();
}

SoundManager::~SoundManager() {
  {
    std::lock_guard lock(loss_mutex_);
    stop_ = true;
  }
  loss_cv_.notify_one();
  supervisor_.join();
  std::lock_guard lock(mutex_);
  if (device_) device_->Stop();
  device_.reset();
  bridge_.SetSoundPort(nullptr);
}

PortAudioSession* SoundManager::PortAudio() {
  if (!options_.use_hardware) return nullptr;
  if (!portaudio_) portaudio_ = std::make_unique<PortAudioSession>();
  return portaudio_->Ok() ? portaudio_.get() : nullptr;
}

PulseSession* SoundManager::Pulse() {
  if (!options_.use_hardware) return nullptr;
  if (!pulse_) pulse_ = std::make_shared<PulseSession>();
  return pulse_->Ok() ? pulse_.get() : nullptr;
}

void SoundManager::UseServer(std::shared_ptr<PulseSession> pulse) {
  std::lock_guard lock(mutex_);
  pulse_ = std::move(pulse);
}

std::vector<SoundDeviceInfo> SoundManager::Devices() {
  std::lock_guard lock(mutex_);
  if (PulseSession* pulse = Pulse()) {
    listed_ = pulse->Devices();
    std::vector<SoundDeviceInfo> list;
    for (const PulseDeviceEntry& entry : listed_) list.push_back(entry.info);
    return list;
  }
  PortAudioSession* pa = PortAudio();
  return pa != nullptr ? pa->Devices() : std::vector<SoundDeviceInfo>{};
}

SoundManager::DevicePair SoundManager::DefaultDevices() {
  std::lock_guard lock(mutex_);
  if (Pulse() != nullptr) return {0, 0};  // "default", first in the list
  PortAudioSession* pa = PortAudio();
  if (pa == nullptr) return {};
  auto or_null = [](int i) { return i < 0 ? kNullDevice : i; };
  return {or_null(pa->DefaultCapture()), or_null(pa->DefaultPlayback())};
}

bool SoundManager::SetDevices(int capture, int playback) {
  std::lock_guard lock(mutex_);
  if (PulseSession* pulse = Pulse()) return SetServerDevices(*pulse, capture, playback);
  PortAudioSession* pa = PortAudio();
  if (pa == nullptr) {
    InstallNull();
    return false;
  }
  const int in = capture == kDefaultDevice ? pa->DefaultCapture() : capture;
  const int out = playback == kDefaultDevice ? pa->DefaultPlayback() : playback;
  // Release the current device first: a sound card is often opened only once.
  if (device_) device_->Stop();
  device_.reset();
  std::string error;
  auto device = PortAudioDevice::Open(in, out, bridge_.ClockRate(), &error);
  if (!device) {
    InstallNull();
    return false;
  }
  Install(std::move(device), {capture, playback}, false);
  return !null_;
}

bool SoundManager::SetServerDevices(PulseSession& pulse, int capture, int playback) {
  if (listed_.empty()) listed_ = pulse.Devices();
  // kDefaultDevice is the list's "default".
  if (capture == kDefaultDevice) capture = 0;
  if (playback == kDefaultDevice) playback = 0;
  const auto known = [this](int index) { return index >= 0 && static_cast<std::size_t>(index) < listed_.size(); };
  if (!known(capture) || !known(playback) || listed_[capture].info.input_channels == 0 ||
      listed_[playback].info.output_channels == 0) {
    InstallNull();
    return false;
  }
  if (device_) device_->Stop();
  device_.reset();
  Install(std::make_unique<PulseDevice>(pulse_, listed_[capture].server_name, listed_[playback].server_name,
                                        bridge_.ClockRate()),
          {capture, playback}, false);
  return !null_;
}

SoundManager::DevicePair SoundManager::CurrentDevices() const {
  std::lock_guard lock(mutex_);
  return current_;
}

void SoundManager::UseNullDevice() {
  std::lock_guard lock(mutex_);
  InstallNull();
}

void SoundManager::UseDevice(std::unique_ptr<SoundDevice> device) {
  std::lock_guard lock(mutex_);
  Install(std::move(device), {kNullDevice, kNullDevice}, false);
}

bool SoundManager::OnNullDevice() const {
  std::lock_guard lock(mutex_);
  return null_;
}

void SoundManager::SetEchoTail(int ms) {
  std::lock_guard lock(mutex_);
  options_.echo_tail_ms = ms;
}

void SoundManager::InstallNull() {
  Install(std::make_unique<NullSoundDevice>(bridge_.ClockRate()), {kNullDevice, kNullDevice}, true);
}

void SoundManager::Install(std::unique_ptr<SoundDevice> device, DevicePair ids, bool null) {
  if (device_) device_->Stop();
  device_.reset();

  // The null device has no microphone, so there is no echo to cancel.
  auto port = std::make_shared<SoundPort>(device->ClockRate(), null ? 0 : options_.echo_tail_ms);
  bridge_.SetSoundPort(port);
  std::uint64_t generation;
  {
    std::lock_guard lock(loss_mutex_);
    generation = ++generation_;
    watched_generation_ = null ? 0 : generation;
  }
  SoundPort* raw = port.get();
  Bridge* bridge = &bridge_;
  auto on_frame = [raw, bridge](std::span<const std::int16_t> capture, std::span<std::int16_t> playback) {
    raw->Exchange(capture, playback, [bridge] { bridge->Tick(); });
  };
  auto on_lost = [this, generation] {
    {
      std::lock_guard lock(loss_mutex_);
      lost_ = generation;
    }
    loss_cv_.notify_one();
  };
  if (!device->Start(on_frame, on_lost)) {
    if (!null) InstallNull();
    return;
  }
  device_ = std::move(device);
  port_ = std::move(port);
  current_ = ids;
  null_ = null;
}

void SoundManager::Supervise() {
  using Clock = std::chrono::steady_clock;
  std::uint64_t watched = 0;  // generation whose clock is being checked
  std::uint64_t last_ticks = 0;
  Clock::time_point last_progress{};
  std::unique_lock lock(loss_mutex_);
  for (;;) {
    loss_cv_.wait_for(lock, kWatchPeriod, [&] { return stop_ || (lost_ != 0 && lost_ == generation_); });
    if (stop_) return;
    std::uint64_t lost = 0;
    if (lost_ != 0 && lost_ == generation_) {
      lost = lost_;
      lost_ = 0;
    } else if (watched_generation_ == generation_) {
      // Some drivers just stop calling back when their device goes away.
      const std::uint64_t ticks = bridge_.Ticks();
      const auto now = Clock::now();
      if (watched != generation_ || ticks != last_ticks) {
        watched = generation_;
        last_ticks = ticks;
        last_progress = now;
      } else if (now - last_progress > kStallLimit) {
        lost = generation_;
      }
    }
    if (lost == 0) continue;
    lock.unlock();
    {
      std::lock_guard manager_lock(mutex_);
      bool still_current;
      {
        std::lock_guard check(loss_mutex_);
        still_current = lost == generation_;  // not replaced meanwhile
      }
      if (still_current) InstallNull();
    }
    lock.lock();
  }
}

}  // namespace tellaro::stack
