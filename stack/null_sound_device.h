#pragma once

#include <vector>

#include "stack/frame_clock.h"
#include "stack/sound_device.h"

namespace tellaro::stack {

// A sound device without hardware: silent capture, discarded playback, and a
// real-time clock of its own. Used when no hardware exists or it is lost.
class NullSoundDevice final : public SoundDevice {
 public:
  explicit NullSoundDevice(unsigned rate) : rate_(rate), capture_(rate / 50, 0), playback_(rate / 50, 0) {}
  ~NullSoundDevice() override { Stop(); }

  unsigned ClockRate() const override { return rate_; }
  bool Start(FrameHandler on_frame, LossHandler on_lost) override;
  void Stop() override { clock_.Stop(); }

 private:
  const unsigned rate_;
  std::vector<std::int16_t> capture_;
  std::vector<std::int16_t> playback_;
  FrameClock clock_;
};

}  // namespace tellaro::stack
