// A sound device that the test unplugs: its microphone hears a steady tone,
// what it plays is kept, and once unplugged it reports itself lost and stops,
// as hardware that goes away does. The phone owns the device; the test looks
// at it through its shared state, which outlives it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "stack/frame_clock.h"
#include "stack/sound_device.h"

namespace tellaro::testing {

class UnpluggableSoundDevice final : public stack::SoundDevice {
 public:
  static constexpr unsigned kRate = 16000;

  struct State {
    std::atomic<bool> unplugged{false};  // set by the test
    std::atomic<bool> stopped{false};    // the phone let go of the device
    std::atomic<std::uint64_t> frames{0};
    // Everything the phone played.
    std::vector<std::int16_t> Played() const;

    mutable std::mutex mutex;
    std::vector<std::int16_t> played;
  };

  UnpluggableSoundDevice(std::shared_ptr<State> state, double tone_hz, double amplitude);
  ~UnpluggableSoundDevice() override;

  unsigned ClockRate() const override { return kRate; }
  bool Start(FrameHandler on_frame, LossHandler on_lost) override;
  void Stop() override;

 private:
  bool Tick();

  const std::shared_ptr<State> state_;
  const double tone_hz_;
  const double amplitude_;
  std::uint64_t sample_ = 0;
  std::vector<std::int16_t> capture_;
  std::vector<std::int16_t> playback_;
  FrameHandler on_frame_;
  LossHandler on_lost_;
  stack::FrameClock clock_;
};

}  // namespace tellaro::testing
