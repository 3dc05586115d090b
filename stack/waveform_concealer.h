// Stands in for lost audio of a codec that has no concealment of its own by
// repeating its last pitch period, fading out over 50 ms (spandsp's plc,
// after ITU-T G.711 Appendix I). The pitch search assumes 8 kHz speech; at
// 16 kHz it finds periods of 2.5 to 7.5 ms. One per decoder: it keeps the
// decoder's recent audio.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

namespace tellaro::stack {

class WaveformConcealer {
 public:
  WaveformConcealer();
  ~WaveformConcealer();
  WaveformConcealer(const WaveformConcealer&) = delete;
  WaveformConcealer& operator=(const WaveformConcealer&) = delete;

  // Notes decoded audio. The first audio after a substitute is blended with
  // the substitute's continuation, so `pcm` may change.
  void Received(std::span<std::int16_t> pcm);
  // Fills `pcm` with a substitute that continues the audio heard last; it is
  // kept as history too, so a longer gap carries on from it.
  void Conceal(std::span<std::int16_t> pcm);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tellaro::stack
