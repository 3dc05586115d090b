#pragma once

#include <cstdint>
#include <span>

struct SpeexEchoState_;
struct SpeexPreprocessState_;

namespace tellaro::stack {

// Removes the speaker's echo from the microphone signal (speexdsp acoustic
// echo canceller followed by its residual-echo suppressor).
class EchoCanceller {
 public:
  // Covers the sound server's buffers (about 100 ms from the bridge to the
  // speaker and back from the microphone) and a room's first echoes; every
  // 20 ms more costs the filter another block on every frame.
  static constexpr int kDefaultTailMs = 128;

  // `rate` in Hz; frames are rate/50 samples; `tail_ms` is the longest echo
  // path the filter models.
  EchoCanceller(unsigned rate, int tail_ms = kDefaultTailMs);
  ~EchoCanceller();
  EchoCanceller(const EchoCanceller&) = delete;
  EchoCanceller& operator=(const EchoCanceller&) = delete;

  // `captured`: the microphone frame; `played`: the frame most recently sent
  // to the speaker; `out`: the microphone frame without the echo. Real-time
  // safe.
  void Process(std::span<const std::int16_t> captured, std::span<const std::int16_t> played,
               std::span<std::int16_t> out);

 private:
  SpeexEchoState_* echo_;
  SpeexPreprocessState_* preprocess_;
};

}  // namespace tellaro::stack
