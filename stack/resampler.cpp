/*
 * Wraps a single-channel speexdsp resampler that lives as long as the object. Process runs one
 * block through it and zero-fills the part of `out` it did not produce.
 */
#include "stack/resampler.h"

#include <speex/speex_resampler.h>

#include <algorithm>
#include <new>

namespace tellaro::stack {

Resampler::Resampler(unsigned in_rate, unsigned out_rate, int quality) {
  int err = 0;
  state_ = speex_resampler_init(1, in_rate, out_rate, quality, &err);
  // A failed init is reported as std::bad_alloc, whatever err holds.
  if (state_ == nullptr) throw std::bad_alloc();
}

Resampler::~Resampler() { speex_resampler_destroy(state_); }

void Resampler::Process(std::span<const std::int16_t> in, std::span<std::int16_t> out) {
  auto in_len = static_cast<spx_uint32_t>(in.size());
  auto out_len = static_cast<spx_uint32_t>(out.size());
  speex_resampler_process_int(state_, 0, in.data(), &in_len, out.data(), &out_len);
  std::fill(out.begin() + out_len, out.end(), std::int16_t{0});
}

}  // namespace tellaro::stack
