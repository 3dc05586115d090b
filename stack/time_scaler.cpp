#include "stack/time_scaler.h"

#include <algorithm>
#include <cstdint>

// spandsp's headers build on the fixed-width integers and on its telephony.h.
// clang-format off
#include <spandsp/telephony.h>
#include <spandsp/time_scale.h>
// spandsp 0.0.6 cannot hand out what it holds (later versions have
// time_scale_flush); its state is published for that among the private headers.
#include <spandsp/private/time_scale.h>
// clang-format on

namespace tellaro::stack {

struct TimeScaler::State {
  time_scale_state_t scale;
};

TimeScaler::TimeScaler(unsigned sample_rate) : sample_rate_(sample_rate), state_(std::make_unique<State>()) {}

TimeScaler::~TimeScaler() = default;

void TimeScaler::Start(float rate) {
  time_scale_init(&state_->scale, static_cast<int>(sample_rate_), rate);
  active_ = true;
}

std::size_t TimeScaler::held() const { return active_ ? static_cast<std::size_t>(state_->scale.fill) : 0; }

std::size_t TimeScaler::Process(std::span<const std::int16_t> in, std::span<std::int16_t> out) {
  if (!active_) {
    const std::size_t n = std::min(in.size(), out.size());
    std::copy_n(in.begin(), n, out.begin());
    return n;
  }
  std::size_t written = 0;
  while (!in.empty() && out.size() - written >= std::min(in.size(), kMaxInput) + held()) {
    const std::size_t n = std::min(in.size(), kMaxInput);
    std::copy_n(in.begin(), n, input_.begin());  // time_scale wants a mutable input
    written +=
        static_cast<std::size_t>(time_scale(&state_->scale, out.data() + written, input_.data(), static_cast<int>(n)));
    in = in.subspan(n);
  }
  return written;
}

std::size_t TimeScaler::Finish(std::span<std::int16_t> out) {
  if (!active_) return 0;
  const std::size_t n = std::min(held(), out.size());
  std::copy_n(state_->scale.buf, n, out.begin());
  active_ = false;
  return n;
}

}  // namespace tellaro::stack
