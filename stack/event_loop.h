// The process-wide libre event loop on its own thread. libre keeps one loop
// per process, so every endpoint shares it; the thread starts with the first
// endpoint and runs until the process exits.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "stack/status.h"

struct mqueue;

namespace tellaro::stack {

class EventLoop {
 public:
  // Returns the running loop, starting it on first use.
  static std::shared_ptr<EventLoop> Acquire(Status* status);
  ~EventLoop();
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  bool OnLoopThread() const { return std::this_thread::get_id() == thread_id_; }

  // Runs `task` on the loop thread, in order. Callable from any thread,
  // including audio threads (a short lock and one pipe write).
  void Post(std::function<void()> task);
  // Makes the loop recompute its timers after another thread changed them.
  void Wake();

 private:
  EventLoop() = default;
  Status Start();
  void Run();
  static void OnQueue(int id, void* data, void* arg);

  std::thread thread_;
  std::thread::id thread_id_;
  struct mqueue* queue_ = nullptr;
  std::mutex tasks_mutex_;
  std::deque<std::function<void()>> tasks_;
};

// Holds libre's lock for the scope of an entry point called from outside the
// loop thread; on the loop thread (inside a callback) the lock is already held.
// Nested locks on one thread take libre's lock once.
class LoopLock {
 public:
  explicit LoopLock(EventLoop& loop);
  ~LoopLock();
  LoopLock(const LoopLock&) = delete;
  LoopLock& operator=(const LoopLock&) = delete;

 private:
  EventLoop& loop_;
  bool counted_;
  bool entered_;
};

}  // namespace tellaro::stack
