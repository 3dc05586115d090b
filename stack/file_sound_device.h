#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "stack/frame_clock.h"
#include "stack/sound_device.h"
#include "stack/wav_writer.h"

namespace tellaro::stack {

// A sound device backed by WAV files, for tests and demos: capture comes from
// a mono 16-bit WAV read into memory, playback goes to a WAV at the same rate.
class FileSoundDevice final : public SoundDevice {
 public:
  enum class AtEnd {
    kSilence,  // capture goes on with silence
    kLoop,     // capture starts the file again
    kLost,     // the device reports itself lost, as if unplugged
  };
  struct Options {
    std::string capture_path{};   // empty: silent capture
    std::string playback_path{};  // empty: playback is discarded
    unsigned rate = 16000;      // used when there is no capture file
    AtEnd at_end = AtEnd::kSilence;
    bool realtime = true;       // false: frames as fast as the machine allows
  };

  // Returns nullptr and sets `error` when a file cannot be opened.
  static std::unique_ptr<FileSoundDevice> Open(const Options& options, std::string* error);
  ~FileSoundDevice() override;

  unsigned ClockRate() const override { return rate_; }
  bool Start(FrameHandler on_frame, LossHandler on_lost) override;
  void Stop() override;

  // Frames handled so far.
  std::uint64_t Frames() const { return frames_.load(); }
  // Waits until the playback written so far is in its file.
  void FlushPlayback();

 private:
  FileSoundDevice(const Options& options, unsigned rate, std::vector<std::int16_t> capture,
                  std::unique_ptr<WavWriter> playback);
  bool Tick();

  const Options options_;
  const unsigned rate_;
  const std::vector<std::int16_t> capture_file_;
  std::size_t position_ = 0;
  std::unique_ptr<WavWriter> playback_file_;
  std::vector<std::int16_t> capture_;
  std::vector<std::int16_t> playback_;
  FrameHandler on_frame_;
  LossHandler on_lost_;
  std::atomic<std::uint64_t> frames_{0};
  FrameClock clock_;
};

}  // namespace tellaro::stack
