#include "stack/sound_manager.h"

#include <algorithm>
#include <optional>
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
// Retries of a lost sound server: the first soon (a restart takes a moment),
// then twice as long each time up to this.
constexpr auto kFirstRetry = std::chrono::milliseconds(250);
constexpr auto kLongestRetry = std::chrono::seconds(2);
}  // namespace

SoundManager::SoundManager(Bridge& bridge, Options options) : bridge_(bridge), options_(options) {
  // Connections made before the manager count too.
  if (bridge_.SoundSlotInUse()) KeepOpenFor(kLinger);
  bridge_.SetSoundSlotHandler([this] { KeepOpenFor(kLinger); });
  supervisor_ = std::thread([this] { Supervise(); });
}

SoundManager::~SoundManager() {
  bridge_.SetSoundSlotHandler(nullptr);
  {
    // A connection given to the manager may outlive it.
    std::lock_guard lock(mutex_);
    if (pulse_) pulse_->WatchDevices(nullptr);
  }
  {
    std::lock_guard lock(loss_mutex_);
    stop_ = true;
  }
  loss_cv_.notify_one();
  supervisor_.join();
  std::lock_guard lock(mutex_);
  Close();
}

PortAudioSession* SoundManager::PortAudio() {
  if (!options_.use_hardware) return nullptr;
  if (!portaudio_) portaudio_ = std::make_unique<PortAudioSession>();
  return portaudio_->Ok() ? portaudio_.get() : nullptr;
}

PulseSession* SoundManager::Pulse() {
  if (!options_.use_hardware) return nullptr;
  if (pulse_ && pulse_->Ok()) return pulse_.get();
  // A server that went away may be back: a failed connection costs little.
  if (pulse_) pulse_->WatchDevices(nullptr);
  pulse_ = std::make_shared<PulseSession>();
  if (!pulse_->Ok()) return nullptr;
  Watch();
  return pulse_.get();
}

void SoundManager::Watch() {
  pulse_->WatchDevices([this] {
    {
      std::lock_guard lock(loss_mutex_);
      devices_added_ = true;
    }
    loss_cv_.notify_one();
  });
}

void SoundManager::UseServer(std::shared_ptr<PulseSession> pulse) {
  std::lock_guard lock(mutex_);
  if (pulse_) pulse_->WatchDevices(nullptr);
  pulse_ = std::move(pulse);
  if (pulse_) Watch();
}

void SoundManager::SetAvailabilityHandler(std::function<void(bool available)> handler) {
  std::lock_guard lock(mutex_);
  on_availability_ = std::move(handler);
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
  KeepOpenFor(kLinger);
  std::lock_guard lock(mutex_);
  // Release the current device first: a sound card is often opened only once.
  Close();
  given_.reset();
  retry_at_ = {};  // a new choice is tried at once
  if (PulseSession* pulse = Pulse()) {
    if (!ChooseServerDevices(*pulse, capture, playback)) ChooseNull();
  } else if (PortAudioSession* pa = PortAudio()) {
    choice_ = Choice::kPortAudio;
    current_ = {capture, playback};
    portaudio_devices_ = {capture == kDefaultDevice ? pa->DefaultCapture() : capture,
                          playback == kDefaultDevice ? pa->DefaultPlayback() : playback};
  } else {
    ChooseNull();
  }
  Open();
  return choice_ != Choice::kNull;
}

bool SoundManager::SetServerDevicesByName(const std::string& capture, const std::string& playback) {
  std::lock_guard lock(mutex_);
  PulseSession* pulse = Pulse();
  if (pulse == nullptr) return false;
  KeepOpenFor(kLinger);
  Close();
  given_.reset();
  retry_at_ = {};
  listed_ = pulse->Devices();
  choice_ = Choice::kServer;
  current_ = {0, 0};  // "default" until the named ones are there
  server_capture_.clear();
  server_playback_.clear();
  awaited_capture_ = capture;
  awaited_playback_ = playback;
  TakeAwaitedDevices(listed_);
  Open();
  return true;
}

void SoundManager::TakeAwaitedDevices(const std::vector<PulseDeviceEntry>& devices) {
  const auto take = [this, &devices](std::string& awaited, bool capture) {
    if (awaited.empty()) return;
    for (const PulseDeviceEntry& entry : devices) {
      if (entry.info.name != awaited || (capture ? entry.info.input_channels : entry.info.output_channels) == 0) continue;
      (capture ? server_capture_ : server_playback_) = entry.server_name;
      // Indexes refer to the list given out last.
      for (std::size_t i = 0; i < listed_.size(); ++i) {
        if (listed_[i].server_name == entry.server_name && listed_[i].info.name == awaited)
          (capture ? current_.capture : current_.playback) = static_cast<int>(i);
      }
      awaited.clear();
      return;
    }
  };
  take(awaited_capture_, true);
  take(awaited_playback_, false);
}

bool SoundManager::ChooseServerDevices(PulseSession& pulse, int capture, int playback) {
  if (listed_.empty()) listed_ = pulse.Devices();
  // kDefaultDevice is the list's "default".
  if (capture == kDefaultDevice) capture = 0;
  if (playback == kDefaultDevice) playback = 0;
  const auto known = [this](int index) { return index >= 0 && static_cast<std::size_t>(index) < listed_.size(); };
  if (!known(capture) || !known(playback) || listed_[capture].info.input_channels == 0 ||
      listed_[playback].info.output_channels == 0) {
    return false;
  }
  choice_ = Choice::kServer;
  current_ = {capture, playback};
  awaited_capture_.clear();
  awaited_playback_.clear();
  server_capture_ = listed_[capture].server_name;
  server_playback_ = listed_[playback].server_name;
  return true;
}

SoundManager::DevicePair SoundManager::CurrentDevices() const {
  std::lock_guard lock(mutex_);
  return current_;
}

void SoundManager::UseNullDevice() {
  std::lock_guard lock(mutex_);
  given_.reset();
  ChooseNull();
  Reopen();
}

void SoundManager::UseDevice(std::unique_ptr<SoundDevice> device) {
  std::lock_guard lock(mutex_);
  // The running device must stop before the given one replaces it; a device
  // that was running is replaced at once, as in Reopen.
  const bool was_open = device_ != nullptr;
  Close();
  given_ = std::move(device);
  choice_ = Choice::kGiven;
  current_ = {kNullDevice, kNullDevice};
  if (was_open) Open();
}

bool SoundManager::OnNullDevice() const {
  std::lock_guard lock(mutex_);
  return choice_ == Choice::kNull;
}

bool SoundManager::DeviceOpen() const {
  std::lock_guard lock(mutex_);
  return device_ != nullptr;
}

void SoundManager::Touch() { KeepOpenFor(kLinger); }

void SoundManager::KeepOpenFor(Clock::duration time) {
  {
    std::lock_guard lock(loss_mutex_);
    keep_until_ = std::max(keep_until_, Clock::now() + time);
    demand_changed_ = true;
  }
  loss_cv_.notify_one();
}

void SoundManager::ChooseNull() {
  choice_ = Choice::kNull;
  current_ = {kNullDevice, kNullDevice};
}

void SoundManager::Reopen() {
  // Only a device that runs now is replaced at once; otherwise the next
  // user opens the new choice.
  if (!device_) return;
  Close();
  Open();
}

bool SoundManager::Open() {
  if (device_) return true;
  std::unique_ptr<SoundDevice> device;
  switch (choice_) {
    case Choice::kServer:
      device = OpenServerDevices();
      break;
    case Choice::kPortAudio:
      if (PortAudio() != nullptr) {
        device = PortAudioDevice::Open(portaudio_devices_.capture, portaudio_devices_.playback, bridge_.ClockRate(),
                                       nullptr);
      }
      break;
    case Choice::kGiven:
      device = std::move(given_);
      break;
    case Choice::kNull:
      break;
  }
  const bool tried = device != nullptr || (choice_ == Choice::kServer && Clock::now() >= retry_at_);
  if (device && Install(std::move(device), false)) {
    if (choice_ == Choice::kServer) ServerAvailable(true);
    return true;
  }
  if (choice_ == Choice::kServer) {
    // The choice stays: the server is tried again while the null device keeps the call going.
    if (tried) ServerAvailable(false);
  } else {
    ChooseNull();
  }
  return Install(std::make_unique<NullSoundDevice>(bridge_.ClockRate()), true);
}

std::unique_ptr<SoundDevice> SoundManager::OpenServerDevices() {
  if (server_away_ && Clock::now() < retry_at_) return nullptr;
  PulseSession* pulse = Pulse();
  if (pulse == nullptr) return nullptr;
  // A chosen device that is not there gives way to the default until it appears.
  const auto present = [pulse](const std::string& name, bool capture) {
    return name.empty() || pulse->Has(name, capture) ? name : std::string();
  };
  return std::make_unique<PulseDevice>(pulse_, present(server_capture_, true), present(server_playback_, false),
                                       bridge_.ClockRate());
}

bool SoundManager::OnChosenDevices() const {
  const auto* device = dynamic_cast<const PulseDevice*>(device_.get());
  if (device == nullptr) return true;
  // The server moves streams to its default when their device goes.
  const auto [capture, playback] = device->DeviceNames();
  return (server_capture_.empty() || capture == server_capture_) &&
         (server_playback_.empty() || playback == server_playback_);
}

void SoundManager::ServerAvailable(bool available) {
  if (available) {
    retry_at_ = {};
    if (!server_away_) return;
    server_away_ = false;
  } else {
    retry_delay_ = server_away_ ? std::min<Clock::duration>(retry_delay_ * 2, kLongestRetry) : kFirstRetry;
    retry_at_ = Clock::now() + retry_delay_;
    if (server_away_) return;
    server_away_ = true;
  }
  if (on_availability_) on_availability_(available);
}

void SoundManager::Close() {
  if (!device_) return;
  device_->Stop();
  {
    std::lock_guard lock(loss_mutex_);
    ++generation_;  // reports from the stopped device no longer count
    watched_generation_ = 0;
  }
  bridge_.SetSoundPort(nullptr);
  port_.reset();
  if (choice_ == Choice::kGiven) given_ = std::move(device_);
  device_.reset();
}

bool SoundManager::Install(std::unique_ptr<SoundDevice> device, bool null) {
  // The null device has no microphone, so there is no echo to cancel.
  auto port = std::make_shared<SoundPort>(device->ClockRate(), null ? 0 : options_.echo_tail_ms);
  bridge_.SetSoundPort(port);
  std::uint64_t generation;
  {
    std::lock_guard lock(loss_mutex_);
    generation = ++generation_;
    watched_generation_ = null ? 0 : generation;
    // The supervisor may be asleep with no deadline; a watched device needs its watch now.
    if (!null) demand_changed_ = true;
  }
  if (!null) loss_cv_.notify_one();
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
    bridge_.SetSoundPort(nullptr);
    return false;
  }
  device_ = std::move(device);
  port_ = std::move(port);
  return true;
}

void SoundManager::Supervise() {
  std::uint64_t watched = 0;  // generation whose clock is being checked
  std::uint64_t last_ticks = 0;
  Clock::time_point last_progress{};
  std::unique_lock lock(loss_mutex_);
  for (;;) {
    if (stop_) return;
    const auto now = Clock::now();
    std::uint64_t lost = 0;
    if (lost_ != 0 && lost_ == generation_) {
      lost = lost_;
      lost_ = 0;
    } else if (watched_generation_ != 0 && watched_generation_ == generation_) {
      // Some drivers just stop calling back when their device goes away.
      const std::uint64_t ticks = bridge_.Ticks();
      if (watched != generation_ || ticks != last_ticks) {
        watched = generation_;
        last_ticks = ticks;
        last_progress = now;
      } else if (now - last_progress > kStallLimit) {
        lost = generation_;
      }
    }
    demand_changed_ = false;
    const bool devices_added = std::exchange(devices_added_, false);
    const Clock::time_point keep_until = keep_until_;
    lock.unlock();
    std::optional<Clock::time_point> close_at;
    {
      std::lock_guard manager_lock(mutex_);
      bool still_current;
      {
        std::lock_guard check(loss_mutex_);
        still_current = lost != 0 && lost == generation_;  // not replaced meanwhile
      }
      if (still_current) {
        Close();
        if (choice_ != Choice::kServer) {
          given_.reset();
          ChooseNull();
        }
      }
      // A device awaited by name is taken even while the sound is closed.
      const bool awaited = !(awaited_capture_.empty() && awaited_playback_.empty());
      if (devices_added && awaited && choice_ == Choice::kServer && !server_away_) {
        if (PulseSession* pulse = Pulse()) TakeAwaitedDevices(pulse->Devices());
      }
      const bool in_use = bridge_.SoundSlotInUse();
      if (in_use || now < keep_until) {
        // The server again, once its time has come; a device chosen but
        // missing, once it appeared.
        const bool retry = server_away_ && now >= retry_at_;
        const bool back = devices_added && !server_away_ && choice_ == Choice::kServer && !OnChosenDevices();
        if (retry || back) Close();
        Open();
      } else {
        Close();
      }
      if (device_ && !in_use) close_at = keep_until;
      if (device_ && server_away_) close_at = close_at ? std::min(*close_at, retry_at_) : retry_at_;
    }
    lock.lock();
    // Sleeps without a deadline while nothing is open: no wake-ups at all.
    std::optional<Clock::time_point> wake = close_at;
    if (watched_generation_ != 0 && watched_generation_ == generation_) {
      const auto watch_at = Clock::now() + kWatchPeriod;
      wake = wake ? std::min(*wake, watch_at) : watch_at;
    }
    const auto woken = [this] {
      return stop_ || demand_changed_ || devices_added_ || (lost_ != 0 && lost_ == generation_);
    };
    if (wake) {
      loss_cv_.wait_until(lock, *wake, woken);
    } else {
      loss_cv_.wait(lock, woken);
    }
  }
}

}  // namespace tellaro::stack
