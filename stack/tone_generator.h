#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>
#include <vector>

#include "stack/media_port.h"

namespace tellaro::stack {

// One dual-frequency tone with its cadence. `volume` is the peak amplitude of
// the sum of both sine waves (0 = the default, 12288).
struct Tone {
  int freq1 = 0;     // Hz
  int freq2 = 0;     // Hz, 0 for a single frequency
  int on_ms = 0;
  int off_ms = 0;
  int volume = 0;
};

// A bridge port that plays tones (spandsp tone generation) at 8000 Hz. Play
// and Stop may be called from any thread while the bridge reads frames; the
// audio thread never waits for them (while one of them is swapping the tone
// list it gets one silent frame).
class ToneGenerator final : public MediaPort {
 public:
  static constexpr int kDefaultVolume = 12288;
  static constexpr unsigned kRate = 8000;

  ToneGenerator();
  ~ToneGenerator() override;
  ToneGenerator(const ToneGenerator&) = delete;
  ToneGenerator& operator=(const ToneGenerator&) = delete;

  // Plays the tones one after the other; with `loop` the sequence repeats
  // until Stop or the next Play. Replaces whatever was playing.
  void Play(std::span<const Tone> tones, bool loop);
  // Plays DTMF digits (0-9, *, #, A-D; others are skipped), each `on_ms` of
  // tone followed by `off_ms` of silence. Replaces whatever was playing.
  void PlayDigits(std::string_view digits, int on_ms, int off_ms, int volume, bool loop = false);
  void Stop();
  // True while a tone or the silence of its cadence is still to be played.
  bool Busy() const;

  unsigned ClockRate() const override { return kRate; }
  void PutFrame(std::span<const std::int16_t> frame) override;
  bool GetFrame(std::span<std::int16_t> frame) override;

 private:
  struct Segment;
  struct Sequence;
  void Replace(std::unique_ptr<Sequence> next);

  mutable std::mutex mutex_;
  std::unique_ptr<Sequence> sequence_;
};

}  // namespace tellaro::stack
