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
  {
    std::lock_guard lock(mutex_);
    stop_ = false;
  }
  thread_ = std::thread([this, tick = std::move(tick), realtime] {
    using Clock = std::chrono::steady_clock;
    auto next = Clock::now();
    std::unique_lock lock(mutex_);
    while (!stop_) {
      lock.unlock();
      const bool more = tick();
      lock.lock();
      if (!more) break;
      if (!realtime) continue;
      next += kFrame;
      const auto now = Clock::now();
      if (now - next > kMaxLag) next = now;
      // A wait Stop() can end: stopping a device (the start-up restart does)
      // would otherwise wait out the rest of a frame.
      wake_.wait_until(lock, next, [this] { return stop_; });
    }
  });
}

void FrameClock::Stop() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

}  // namespace tellaro::stack
