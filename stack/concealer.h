// Shapes what a decoder makes up for missing audio over a run of missing
// frames: in full for the first 60 ms, then fading out within another 60 ms,
// always over comfort noise at the level of the far end's recent background
// (kept between about -80 and -48 dBov), which carries on for as long as the
// run. A long run so goes quiet but never to digital silence, unless the far
// end was itself sending digital silence when its audio stopped: that is
// carried on as it was. The first decoded audio after a run fades in over
// 5 ms while the noise fades out. Works at one sample rate, on pieces of
// audio of any length.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

struct noise_state_s;

namespace tellaro::stack {

class Concealer {
 public:
  explicit Concealer(unsigned sample_rate);
  ~Concealer();
  Concealer(const Concealer&) = delete;
  Concealer& operator=(const Concealer&) = delete;

  // Decoded audio: learns the background from it, and after made-up audio
  // joins it on.
  void Decoded(std::span<std::int16_t> pcm);
  // Shapes `pcm`, the decoder's stand-in for the next missing audio, in place.
  void Substitute(std::span<std::int16_t> pcm);

  // Whether the last decoded audio was no louder than the background: audio
  // made up there is not heard.
  bool quiet() const { return quiet_; }

 private:
  static constexpr std::size_t kWindows = 6;

  double Background() const;
  // RMS of the comfort noise a run of missing audio fades to.
  double ComfortLevel() const;
  void Learn(std::span<const std::int16_t> pcm);
  float NextNoise();

  const std::size_t hold_;    // samples made up in full
  const std::size_t fade_;    // samples over which they fade out
  const std::size_t join_;    // samples over which decoded audio fades in again
  const std::size_t window_;  // samples per background window
  noise_state_s* noise_;
  // Lowest RMS of a decoded piece in each of the last windows, newest first.
  std::array<double, kWindows> window_min_;
  double current_min_;
  std::size_t current_samples_ = 0;
  bool quiet_ = true;
  bool last_silent_ = false;  // the last decoded piece was all zeros
  // The run of made-up audio under way, if any.
  bool concealing_ = false;
  bool silent_run_ = false;
  std::size_t run_samples_ = 0;
  float run_gain_ = 1.0f;  // gain of the last made-up sample
  float noise_scale_ = 0.0f;
};

}  // namespace tellaro::stack
