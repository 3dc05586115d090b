#include "stack/sound_port.h"

#include <algorithm>

namespace tellaro::stack {

SoundPort::SoundPort(unsigned rate, int echo_tail_ms)
    : rate_(rate), capture_(rate / 50, 0), playback_(rate / 50, 0) {
  if (echo_tail_ms > 0) echo_ = std::make_unique<EchoCanceller>(rate, echo_tail_ms);
}

void SoundPort::PutFrame(std::span<const std::int16_t> frame) {
  std::copy(frame.begin(), frame.end(), playback_.begin());
}

bool SoundPort::GetFrame(std::span<std::int16_t> frame) {
  // playback_ still holds the previous frame: the one the speaker played last.
  if (echo_) {
    echo_->Process(capture_, playback_, frame);
  } else {
    std::copy(capture_.begin(), capture_.end(), frame.begin());
  }
  return true;
}

}  // namespace tellaro::stack
