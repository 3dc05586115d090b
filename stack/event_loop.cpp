#include "stack/event_loop.h"

#include <openssl/ssl.h>
#include <re.h>

#include <condition_variable>
#include <cstdlib>

namespace tellaro::stack {

namespace {

std::mutex g_loop_mutex;
// libre keeps its timers and descriptors in process-wide tables that do not
// survive libre_close() while a destroyed endpoint still finishes a
// transaction (an un-REGISTER, a BYE), so the loop stays up until exit.
std::shared_ptr<EventLoop> g_loop;

void StopAtExit() {
  std::shared_ptr<EventLoop> loop;
  {
    std::lock_guard lock(g_loop_mutex);
    loop.swap(g_loop);
  }
}

enum QueueId { kRunTasks = 1, kStop = 2, kWake = 3 };

// libre initialises OpenSSL with its error texts and the system's
// configuration file. Nothing here speaks TLS (OpenSSL only gives hashes and
// random numbers), and those two alone cost about a megabyte of memory.
// OpenSSL's initialisation runs once, so asking first makes libre's request a
// no-op.
void InitOpenSslLean() {
  OPENSSL_init_ssl(OPENSSL_INIT_NO_LOAD_SSL_STRINGS | OPENSSL_INIT_NO_LOAD_CRYPTO_STRINGS | OPENSSL_INIT_NO_LOAD_CONFIG,
                   nullptr);
}

}  // namespace

std::shared_ptr<EventLoop> EventLoop::Acquire(Status* status) {
  std::lock_guard lock(g_loop_mutex);
  if (g_loop) {
    *status = Status();
    return g_loop;
  }
  std::shared_ptr<EventLoop> loop(new EventLoop());
  *status = loop->Start();
  if (!status->ok()) return nullptr;
  g_loop = loop;
  // Registered after libre_init(), so it runs before the TLS library's own
  // exit handler: the loop thread ends while that library is still alive.
  std::atexit(&StopAtExit);
  return loop;
}

Status EventLoop::Start() {
  InitOpenSslLean();
  const int err = libre_init();
  if (err) return Status::FromErrno(err, "libre initialisation failed");
  std::mutex ready_mutex;
  std::condition_variable ready;
  bool started = false;
  int start_err = 0;
  thread_ = std::thread([&ready_mutex, &ready, &started, &start_err, this] {
    int result = 0;
    {
      std::lock_guard lock(ready_mutex);
      thread_id_ = std::this_thread::get_id();
      re_thread_enter();
      result = mqueue_alloc(&queue_, &EventLoop::OnQueue, this);
      re_thread_leave();
      start_err = result;
      started = true;
      ready.notify_one();
    }
    // Start() may have returned by now: only locals from here on.
    if (result == 0) Run();
  });
  {
    std::unique_lock lock(ready_mutex);
    ready.wait(lock, [&] { return started; });
  }
  if (start_err) {
    thread_.join();
    libre_close();
    return Status::FromErrno(start_err, "event loop start failed");
  }
  return Status();
}

void EventLoop::Run() {
  re_main(nullptr);
  re_thread_enter();
  queue_ = static_cast<struct mqueue*>(mem_deref(queue_));
  re_thread_leave();
}

EventLoop::~EventLoop() {
  if (!thread_.joinable()) return;
  mqueue_push(queue_, kStop, nullptr);
  thread_.join();
  libre_close();
}

void EventLoop::Post(std::function<void()> task) {
  {
    std::lock_guard lock(tasks_mutex_);
    tasks_.push_back(std::move(task));
  }
  mqueue_push(queue_, kRunTasks, nullptr);
}

void EventLoop::Wake() { mqueue_push(queue_, kWake, nullptr); }

void EventLoop::OnQueue(int id, void*, void* arg) {
  auto* self = static_cast<EventLoop*>(arg);
  if (id == kStop) {
    re_cancel();
    return;
  }
  if (id == kWake) return;
  std::deque<std::function<void()>> tasks;
  {
    std::lock_guard lock(self->tasks_mutex_);
    tasks.swap(self->tasks_);
  }
  for (auto& task : tasks) task();
}

namespace {

// libre's lock is not recursive: count this thread's nested holders.
thread_local int t_lock_depth = 0;

}  // namespace

LoopLock::LoopLock(EventLoop& loop)
    : loop_(loop), counted_(!loop.OnLoopThread()), entered_(counted_ && t_lock_depth == 0) {
  if (entered_) re_thread_enter();
  if (counted_) ++t_lock_depth;
}

LoopLock::~LoopLock() {
  if (counted_) --t_lock_depth;
  if (!entered_) return;
  re_thread_leave();
  loop_.Wake();
}

}  // namespace tellaro::stack
