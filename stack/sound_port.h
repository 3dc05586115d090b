#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "stack/echo_canceller.h"
#include "stack/media_port.h"

namespace tellaro::stack {

// The bridge's slot 0: hands the sound device's capture to the bridge (with
// the speaker's echo removed) and keeps what the bridge sends for playback.
// The device's thread calls Exchange, which runs one bridge frame.
class SoundPort final : public MediaPort {
 public:
  // `echo_tail_ms` 0 turns echo cancellation off.
  SoundPort(unsigned rate, int echo_tail_ms);

  template <typename TickFn>
  void Exchange(std::span<const std::int16_t> capture, std::span<std::int16_t> playback, TickFn&& tick) {
    std::copy(capture.begin(), capture.end(), capture_.begin());
    tick();
    std::copy(playback_.begin(), playback_.end(), playback.begin());
  }

  unsigned ClockRate() const override { return rate_; }
  void PutFrame(std::span<const std::int16_t> frame) override;
  bool GetFrame(std::span<std::int16_t> frame) override;

 private:
  const unsigned rate_;
  std::unique_ptr<EchoCanceller> echo_;
  std::vector<std::int16_t> capture_;
  std::vector<std::int16_t> playback_;
};

}  // namespace tellaro::stack
