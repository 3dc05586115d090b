/*
 * Sets up a speexdsp echo canceller and a preprocessor for one sample rate. They are linked so
 * that the preprocessor suppresses the echo left over after cancellation, with its other stages
 * turned off. Process runs the two in order on one frame.
 */
#include "stack/echo_canceller.h"

#include <speex/speex_echo.h>
#include <speex/speex_preprocess.h>

#include <new>

namespace tellaro::stack {

EchoCanceller::EchoCanceller(unsigned rate, int tail_ms) {
  // At 16000 Hz a frame is 320 samples, and the default 128 ms tail is 16000 * 128 / 1000 = 2048
  // samples.
  const int frame = static_cast<int>(rate / 50);
  const int tail = static_cast<int>(rate) * tail_ms / 1000;
  echo_ = speex_echo_state_init(frame, tail);
  preprocess_ = speex_preprocess_state_init(frame, static_cast<int>(rate));
  // A null state from either init is reported as bad_alloc.
  if (echo_ == nullptr || preprocess_ == nullptr) throw std::bad_alloc();
  int sample_rate = static_cast<int>(rate);
  speex_echo_ctl(echo_, SPEEX_ECHO_SET_SAMPLING_RATE, &sample_rate);
  // Links the echo state to the preprocessor, so that its suppressor can use the canceller's echo
  // estimate.
  speex_preprocess_ctl(preprocess_, SPEEX_PREPROCESS_SET_ECHO_STATE, echo_);
  // Only the residual-echo suppression is wanted: noise suppression would
  // eat steady sounds and gain control would fight the level sliders.
  int off = 0;
  speex_preprocess_ctl(preprocess_, SPEEX_PREPROCESS_SET_DENOISE, &off);
  speex_preprocess_ctl(preprocess_, SPEEX_PREPROCESS_SET_AGC, &off);
  speex_preprocess_ctl(preprocess_, SPEEX_PREPROCESS_SET_VAD, &off);
  speex_preprocess_ctl(preprocess_, SPEEX_PREPROCESS_SET_DEREVERB, &off);
}

EchoCanceller::~EchoCanceller() {
  speex_preprocess_state_destroy(preprocess_);
  speex_echo_state_destroy(echo_);
}

void EchoCanceller::Process(std::span<const std::int16_t> captured, std::span<const std::int16_t> played,
                            std::span<std::int16_t> out) {
  // Cancellation first writes its result to out, and the preprocessor then works on out in place.
  // All three spans must hold one frame of rate/50 samples; their sizes are not checked here.
  speex_echo_cancellation(echo_, captured.data(), played.data(), out.data());
  speex_preprocess_run(preprocess_, out.data());
}

}  // namespace tellaro::stack
