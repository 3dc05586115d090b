#include "stack/concealer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>

// spandsp's headers build on the fixed-width integers and on its telephony.h.
// clang-format off
#include <spandsp/telephony.h>
#include <spandsp/noise.h>
// clang-format on

namespace tellaro::stack {

namespace {

constexpr unsigned kHoldMs = 60;
constexpr unsigned kFadeMs = 60;
constexpr unsigned kJoinMs = 5;
constexpr unsigned kWindowMs = 250;
// Hoth noise, the spectrum of a room's background, generated at this level
// and scaled to the far end's.
constexpr float kNoiseDbov = -30.0f;
// spandsp's 0 dBov is an RMS of full scale.
const double kNoiseRms = 32768.0 * std::pow(10.0, kNoiseDbov / 20.0);
// Quieter noise would be lost in rounding; louder is not background.
constexpr double kMinComfortRms = 4.0;
constexpr double kMaxComfortRms = 130.0;
constexpr int kNoiseQuality = 7;
constexpr int kNoiseSeed = 1979;

double Rms(std::span<const std::int16_t> pcm) {
  double sum = 0.0;
  for (std::int16_t s : pcm) sum += static_cast<double>(s) * s;
  return std::sqrt(sum / static_cast<double>(pcm.size()));
}

std::int16_t Saturate(float v) { return static_cast<std::int16_t>(std::lround(std::clamp(v, -32768.0f, 32767.0f))); }

}  // namespace

Concealer::Concealer(unsigned sample_rate)
    : hold_(sample_rate * kHoldMs / 1000),
      fade_(sample_rate * kFadeMs / 1000),
      join_(sample_rate * kJoinMs / 1000),
      window_(sample_rate * kWindowMs / 1000),
      noise_(noise_init_dbov(nullptr, kNoiseSeed, kNoiseDbov, NOISE_CLASS_HOTH, kNoiseQuality)) {
  if (noise_ == nullptr) throw std::bad_alloc();
  window_min_.fill(std::numeric_limits<double>::infinity());
  current_min_ = std::numeric_limits<double>::infinity();
}

Concealer::~Concealer() { noise_free(noise_); }

double Concealer::Background() const {
  return std::min(current_min_, *std::min_element(window_min_.begin(), window_min_.end()));
}

double Concealer::ComfortLevel() const { return std::clamp(Background(), kMinComfortRms, kMaxComfortRms); }

float Concealer::NextNoise() { return static_cast<float>(noise(noise_)) * noise_scale_; }

void Concealer::Learn(std::span<const std::int16_t> pcm) {
  const double rms = Rms(pcm);
  last_silent_ = rms == 0.0;
  quiet_ = rms <= std::clamp(2.0 * Background(), kMinComfortRms, kMaxComfortRms);
  current_min_ = std::min(current_min_, rms);
  current_samples_ += pcm.size();
  if (current_samples_ >= window_) {
    std::copy_backward(window_min_.begin(), window_min_.end() - 1, window_min_.end());
    window_min_[0] = current_min_;
    current_min_ = std::numeric_limits<double>::infinity();
    current_samples_ = 0;
  }
}

void Concealer::Decoded(std::span<std::int16_t> pcm) {
  if (pcm.empty()) return;
  if (concealing_) {
    concealing_ = false;
    const std::size_t n = std::min(pcm.size(), join_);
    for (std::size_t i = 0; i < n; ++i) {
      const float w = static_cast<float>(i + 1) / static_cast<float>(n + 1);
      const float noise = silent_run_ ? 0.0f : NextNoise() * (1.0f - w);
      pcm[i] = Saturate(static_cast<float>(pcm[i]) * (run_gain_ + (1.0f - run_gain_) * w) + noise);
    }
  }
  Learn(pcm);
}

void Concealer::Substitute(std::span<std::int16_t> pcm) {
  if (!concealing_) {
    concealing_ = true;
    run_samples_ = 0;
    // Digital silence from the far end goes on as it was: noise there would
    // cut it into pieces.
    silent_run_ = last_silent_;
    noise_scale_ = static_cast<float>(ComfortLevel() / kNoiseRms);
  }
  for (std::size_t i = 0; i < pcm.size(); ++i, ++run_samples_) {
    float gain = 0.0f;
    if (run_samples_ < hold_) {
      gain = 1.0f;
    } else if (run_samples_ < hold_ + fade_) {
      gain = 1.0f - static_cast<float>(run_samples_ - hold_) / static_cast<float>(fade_);
    }
    run_gain_ = gain;
    pcm[i] = silent_run_ ? std::int16_t{0} : Saturate(static_cast<float>(pcm[i]) * gain + NextNoise());
  }
}

}  // namespace tellaro::stack
