/*
 * Start hands the phone's frame and loss callbacks to a frame clock that calls Tick on each round.
 * Tick reports the loss and returns false once the test sets unplugged. Otherwise it fills a 20 ms
 * capture frame (320 samples at 16000 Hz) with the sine tone, lets the phone fill playback, and
 * appends playback to the shared record under its mutex.
 */
#include "faults/unpluggable_sound_device.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace tellaro::testing {

std::vector<std::int16_t> UnpluggableSoundDevice::State::Played() const {
  std::lock_guard lock(mutex);
  return played;
}

UnpluggableSoundDevice::UnpluggableSoundDevice(std::shared_ptr<State> state, double tone_hz, double amplitude)
    : state_(std::move(state)), tone_hz_(tone_hz), amplitude_(amplitude), capture_(kRate / 50), playback_(kRate / 50) {}

UnpluggableSoundDevice::~UnpluggableSoundDevice() { Stop(); }

bool UnpluggableSoundDevice::Start(FrameHandler on_frame, LossHandler on_lost) {
  on_frame_ = std::move(on_frame);
  on_lost_ = std::move(on_lost);
  clock_.Start([this] { return Tick(); }, true);
  return true;
}

void UnpluggableSoundDevice::Stop() {
  clock_.Stop();
  state_->stopped = true;
}

bool UnpluggableSoundDevice::Tick() {
  if (state_->unplugged) {
    if (on_lost_) on_lost_();
    return false;
  }
  for (std::int16_t& sample : capture_) {
    // sample_ keeps counting across frames, so the sine's phase carries on from one frame to the
    // next; sample 320, the first of the second frame, is t = 0.02 s.
    const double t = static_cast<double>(sample_++) / kRate;
    sample = static_cast<std::int16_t>(std::lround(amplitude_ * std::sin(2.0 * std::numbers::pi * tone_hz_ * t)));
  }
  on_frame_(capture_, playback_);
  {
    std::lock_guard lock(state_->mutex);
    state_->played.insert(state_->played.end(), playback_.begin(), playback_.end());
  }
  state_->frames.fetch_add(1);
  return true;
}

}  // namespace tellaro::testing
