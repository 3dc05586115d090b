// Shortens audio without changing its pitch (spandsp's time_scale, PICOLA):
// at a rate of 0.8 every 100 ms given come out as 80 ms, a pitch period at a
// time taken out and the edges overlapped. While shortening it holds up to
// 33 ms of what it was given until it has found the next period; Finish
// hands that over as it was and ends the shortening.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace tellaro::stack {

class TimeScaler {
 public:
  // The most samples Process takes at once.
  static constexpr std::size_t kMaxInput = 4096;

  explicit TimeScaler(unsigned sample_rate);
  ~TimeScaler();
  TimeScaler(const TimeScaler&) = delete;
  TimeScaler& operator=(const TimeScaler&) = delete;

  // Starts shortening at `rate` (below 1).
  void Start(float rate);
  bool active() const { return active_; }
  // Samples given but not handed out yet.
  std::size_t held() const;
  // Shortens `in` into `out`, which must have room for in.size() + held()
  // samples; returns the number written.
  std::size_t Process(std::span<const std::int16_t> in, std::span<std::int16_t> out);
  // Writes the held samples to `out` and stops shortening; returns their number.
  std::size_t Finish(std::span<std::int16_t> out);

 private:
  struct State;
  const unsigned sample_rate_;
  std::unique_ptr<State> state_;
  bool active_ = false;
  std::array<std::int16_t, kMaxInput> input_;
};

}  // namespace tellaro::stack
