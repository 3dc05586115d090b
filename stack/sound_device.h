#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace tellaro::stack {

// One entry of the sound-device list.
struct SoundDeviceInfo {
  std::string name;            // at most 63 characters
  int input_channels = 0;      // > 0: usable as a microphone
  int output_channels = 0;     // > 0: usable as a speaker
  unsigned default_rate = 0;   // Hz
};

// An open sound device (hardware, the null device, a file-backed device). Its
// clock calls the frame handler once per 20 ms on the device's own thread.
class SoundDevice {
 public:
  // `capture` holds the frame just recorded (silence without a capture side);
  // the handler fills `playback` with the frame to play. Both hold
  // ClockRate()/50 samples.
  using FrameHandler = std::function<void(std::span<const std::int16_t> capture, std::span<std::int16_t> playback)>;
  // Called at most once, from the device's thread, when the device stops by
  // itself (unplugged, driver failure, end of the capture file).
  using LossHandler = std::function<void()>;

  virtual ~SoundDevice() = default;
  virtual unsigned ClockRate() const = 0;
  virtual bool Start(FrameHandler on_frame, LossHandler on_lost) = 0;
  // Stops the clock; no handler runs once this returns.
  virtual void Stop() = 0;
};

}  // namespace tellaro::stack
