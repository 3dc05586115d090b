#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <numbers>
#include <span>
#include <thread>
#include <vector>

#include "stack/media_port.h"

namespace tellaro::stack::test {

// Amplitude of the `freq` component of `samples` (Goertzel), in sample units:
// a sine of amplitude A at exactly `freq` gives about A.
inline double ToneAmplitude(std::span<const std::int16_t> samples, double freq, unsigned rate) {
  if (samples.empty()) return 0.0;
  const double w = 2.0 * std::numbers::pi * freq / rate;
  const double coeff = 2.0 * std::cos(w);
  double s1 = 0.0;
  double s2 = 0.0;
  for (std::int16_t x : samples) {
    const double s0 = x + coeff * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
  return 2.0 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(samples.size());
}

inline double Rms(std::span<const std::int16_t> samples) {
  if (samples.empty()) return 0.0;
  double sum = 0.0;
  for (std::int16_t x : samples) sum += static_cast<double>(x) * x;
  return std::sqrt(sum / static_cast<double>(samples.size()));
}

// The loudest `freq` component of `samples` over pieces of `window` samples,
// one starting every `step` samples: where in a recording the tone sits does
// not matter.
inline double LoudestTone(std::span<const std::int16_t> samples, double freq, unsigned rate, std::size_t window,
                          std::size_t step) {
  double loudest = 0.0;
  for (std::size_t at = 0; at + window <= samples.size(); at += step)
    loudest = std::max(loudest, ToneAmplitude(samples.subspan(at, window), freq, rate));
  return loudest;
}

inline int Peak(std::span<const std::int16_t> samples) {
  int peak = 0;
  for (std::int16_t x : samples) peak = std::max(peak, std::abs(static_cast<int>(x)));
  return peak;
}

inline std::vector<std::int16_t> Sine(double freq, double amplitude, unsigned rate, std::size_t count,
                                      std::size_t offset = 0) {
  std::vector<std::int16_t> out(count);
  for (std::size_t i = 0; i < count; ++i) {
    out[i] = static_cast<std::int16_t>(
        std::lround(amplitude * std::sin(2.0 * std::numbers::pi * freq * static_cast<double>(i + offset) / rate)));
  }
  return out;
}

// A bridge port that sends a steady sine (a far end talking) and keeps
// everything the bridge gives it (what the far end hears).
class ProbePort final : public MediaPort {
 public:
  ProbePort(unsigned rate, double freq = 0.0, double amplitude = 0.0)
      : rate_(rate), freq_(freq), amplitude_(amplitude) {}

  unsigned ClockRate() const override { return rate_; }
  void PutFrame(std::span<const std::int16_t> frame) override {
    std::lock_guard lock(mutex_);
    received_.insert(received_.end(), frame.begin(), frame.end());
  }
  bool GetFrame(std::span<std::int16_t> frame) override {
    if (amplitude_ == 0.0) return false;
    const auto sine = Sine(freq_, amplitude_, rate_, frame.size(), sent_);
    std::copy(sine.begin(), sine.end(), frame.begin());
    sent_ += frame.size();
    return true;
  }

  std::vector<std::int16_t> Received() const {
    std::lock_guard lock(mutex_);
    return received_;
  }
  // The last `count` samples received.
  std::vector<std::int16_t> Tail(std::size_t count) const {
    std::lock_guard lock(mutex_);
    const std::size_t n = std::min(count, received_.size());
    return {received_.end() - static_cast<std::ptrdiff_t>(n), received_.end()};
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    received_.clear();
  }

 private:
  const unsigned rate_;
  const double freq_;
  const double amplitude_;
  std::size_t sent_ = 0;
  mutable std::mutex mutex_;
  std::vector<std::int16_t> received_;
};

// Sends `tone` into a call at real time until the far end's audio, as the
// call plays it back, carries that tone (and not `absent`) or `deadline`
// passes. True when the tone came back: for calls to an echo.
inline bool HearsToneEchoed(MediaPort& audio, double tone, double absent,
                            std::chrono::steady_clock::time_point deadline) {
  const unsigned rate = audio.ClockRate();
  const std::size_t frame = rate / 50;
  std::vector<std::int16_t> heard(frame);
  std::vector<std::int16_t> received;
  auto echoed = [&] {
    if (received.size() < 4 * frame) return false;
    const std::span tail(received.end() - static_cast<std::ptrdiff_t>(4 * frame), received.end());
    return ToneAmplitude(tail, tone, rate) > 2000 && ToneAmplitude(tail, absent, rate) < 500;
  };
  for (std::size_t i = 0; !echoed() && std::chrono::steady_clock::now() < deadline; ++i) {
    audio.PutFrame(Sine(tone, 8000, rate, frame, i * frame));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    while (audio.GetFrame(heard)) received.insert(received.end(), heard.begin(), heard.end());
  }
  return echoed();
}

// Talks `tone` into a call at real time while listening to what the call plays back, until
// the far end's `expected` tone is louder than `level` or `deadline` passes; then talks on for
// `linger`, so that the far end hears enough of it. The loudest `expected` level heard.
inline double TalkUntilHeard(MediaPort& audio, double tone, double expected, double level,
                             std::chrono::steady_clock::time_point deadline, std::chrono::milliseconds linger) {
  const unsigned rate = audio.ClockRate();
  const std::size_t frame = rate / 50;
  std::vector<std::int16_t> heard(frame);
  std::vector<std::int16_t> received;
  double loudest = 0.0;
  std::size_t linger_frames = static_cast<std::size_t>(linger.count() / 20);
  for (std::size_t i = 0; std::chrono::steady_clock::now() < deadline; ++i) {
    if (loudest > level && linger_frames-- == 0) break;
    audio.PutFrame(Sine(tone, 8000, rate, frame, i * frame));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    while (audio.GetFrame(heard)) received.insert(received.end(), heard.begin(), heard.end());
    if (received.size() >= 4 * frame)
      loudest = std::max(loudest, ToneAmplitude(std::span(received).last(4 * frame), expected, rate));
  }
  return loudest;
}

}  // namespace tellaro::stack::test
