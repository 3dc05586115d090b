#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace tellaro::stack {

// A thread that calls a function once per 20 ms frame, paced by the system's
// monotonic clock (or back to back, for tests that should not wait), until
// the function returns false or Stop() is called. A clock that falls far
// behind (a stalled machine) skips ahead instead of bursting.
class FrameClock {
 public:
  FrameClock() = default;
  ~FrameClock() { Stop(); }
  FrameClock(const FrameClock&) = delete;
  FrameClock& operator=(const FrameClock&) = delete;

  void Start(std::function<bool()> tick, bool realtime);
  // Wakes the thread from its wait for the next frame and joins it; must not
  // be called from the tick function.
  void Stop();

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace tellaro::stack
