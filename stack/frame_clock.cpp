#include "stack/frame_clock.h"

#include <chrono>
#include <utility>

namespace tellaro::stack {

namespace {
constexpr auto kFrame = std::chrono::milliseconds(20);
constexpr auto kMaxLag = std::chrono::milliseconds(200);
}  // namespace

void FrameClock::Start(std::function<bool()> tick, bool realtime) {
  Stop();
  stop_.store(false);
  thread_ = std::thread([this, tick = std::move(tick), realtime] {
    using Clock = std::chrono::steady_clock;
    auto next = Clock::now();
    while (!stop_.load(std::memory_order_relaxed)) {
      if (!tick()) break;
      if (!realtime) continue;
      next += kFrame;
      const auto now = Clock::now();
      if (now - next > kMaxLag) next = now;
      std::this_thread::sleep_until(next);
    }
  });
}

void FrameClock::Stop() {
  stop_.store(true);
  if (thread_.joinable()) thread_.join();
}

}  // namespace tellaro::stack
