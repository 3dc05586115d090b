#pragma once

#include <memory>
#include <string>
#include <utility>

#include "stack/pulse_session.h"
#include "stack/sound_device.h"

struct pa_stream;

namespace tellaro::stack {

// A microphone stream and a speaker stream on the sound server, mono 16-bit
// at the bridge's rate (the server converts). The speaker's requests for
// data clock the frames; each takes the oldest full frame the microphone has
// delivered, or silence when it has delivered none, so a stalled or removed
// source never repeats old audio. A sink's monitor (where the server moves the
// microphone's stream when its source goes) gives silence too: it would send
// the far end its own sound back.
class PulseDevice final : public SoundDevice {
 public:
  // Device names are the server's own; empty for the desktop's default,
  // which streams follow when it changes.
  PulseDevice(std::shared_ptr<PulseSession> session, std::string capture, std::string playback, unsigned rate);
  ~PulseDevice() override;
  PulseDevice(const PulseDevice&) = delete;
  PulseDevice& operator=(const PulseDevice&) = delete;

  unsigned ClockRate() const override { return rate_; }
  // Connects both streams and waits until the server has them running.
  bool Start(FrameHandler on_frame, LossHandler on_lost) override;
  void Stop() override;
  // The server's names of the devices the streams run on now (the server
  // moves them when theirs goes away); empty while not running.
  std::pair<std::string, std::string> DeviceNames() const;

  struct Streams;

 private:
  std::shared_ptr<PulseSession> session_;
  const std::string capture_;
  const std::string playback_;
  const unsigned rate_;
  std::unique_ptr<Streams> streams_;
};

}  // namespace tellaro::stack
