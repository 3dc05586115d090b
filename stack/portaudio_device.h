#pragma once

#include <memory>
#include <string>
#include <vector>

#include "stack/sound_device.h"

namespace tellaro::stack {

// Keeps PortAudio initialised while it exists. Sessions nest: only the first
// of those alive at once makes PortAudio probe the sound devices.
class PortAudioSession {
 public:
  PortAudioSession();
  ~PortAudioSession();
  PortAudioSession(const PortAudioSession&) = delete;
  PortAudioSession& operator=(const PortAudioSession&) = delete;
  bool Ok() const { return ok_; }

  // All devices in PortAudio's order; the index in this list is the device
  // index used everywhere else.
  std::vector<SoundDeviceInfo> Devices() const;
  // PortAudio's default input and output devices, -1 when there is none.
  int DefaultCapture() const;
  int DefaultPlayback() const;

 private:
  bool ok_;
};

// A sound card through PortAudio, full duplex when both sides are given.
class PortAudioDevice final : public SoundDevice {
 public:
  // `capture` / `playback`: device indexes, -1 for none. Opens at
  // `preferred_rate` when the devices take it, else at the playback (or
  // capture) device's default rate. Returns nullptr and sets `error` on failure.
  static std::unique_ptr<PortAudioDevice> Open(int capture, int playback, unsigned preferred_rate,
                                               std::string* error);
  ~PortAudioDevice() override;

  unsigned ClockRate() const override { return rate_; }
  bool Start(FrameHandler on_frame, LossHandler on_lost) override;
  void Stop() override;

  struct Callbacks;

 private:
  PortAudioDevice(void* stream, unsigned rate);

  void* stream_;
  const unsigned rate_;
  std::unique_ptr<Callbacks> callbacks_;
};

}  // namespace tellaro::stack
