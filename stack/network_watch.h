// Hears the kernel announce changes of links, addresses and routes (routing
// netlink), so that the endpoint can follow a network that went away, came
// back or gave the machine another address without waiting for a timer.
#pragma once

#include <functional>
#include <memory>

#include "stack/status.h"

namespace tellaro::stack {

class NetworkWatch {
 public:
  // Starts listening on the loop thread (or under its lock). `on_change` runs
  // on the loop thread once a burst of announcements has been quiet for
  // `settle_ms`: a link coming up announces the link, its addresses and its
  // routes one after the other, and only the whole is worth acting on.
  static Status Start(std::function<void()> on_change, unsigned settle_ms, std::unique_ptr<NetworkWatch>* watch);
  // On the loop thread or under its lock.
  ~NetworkWatch();
  NetworkWatch(const NetworkWatch&) = delete;
  NetworkWatch& operator=(const NetworkWatch&) = delete;

 private:
  NetworkWatch() = default;
  static void OnReadable(int flags, void* arg);
  static void OnSettled(void* arg);

  int fd_ = -1;
  unsigned settle_ms_ = 0;
  std::function<void()> on_change_;
  struct Timer;
  std::unique_ptr<Timer> settle_;
};

}  // namespace tellaro::stack
