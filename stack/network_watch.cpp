/*
 * Follows routing netlink through libre's descriptor loop. Start opens a non-blocking netlink
 * socket joined to the link, address and route groups for IPv4 and IPv6, and registers OnReadable
 * with fd_listen. Each readable event drains the socket and starts the settle timer again, so
 * on_change_ runs through OnSettled only after settle_ms of quiet. The Timer struct keeps libre's
 * tmr type out of the header.
 */
#include "stack/network_watch.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <re.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace tellaro::stack {

struct NetworkWatch::Timer {
  tmr timer;
};

Status NetworkWatch::Start(std::function<void()> on_change, unsigned settle_ms, std::unique_ptr<NetworkWatch>* out) {
  // *out is set only on success; on any earlier return the half-made watch is destroyed here.
  std::unique_ptr<NetworkWatch> watch(new NetworkWatch());
  watch->on_change_ = std::move(on_change);
  watch->settle_ms_ = settle_ms;
  watch->settle_ = std::make_unique<Timer>();
  // The timer is initialized before anything can fail, so the destructor can cancel it in every
  // case.
  tmr_init(&watch->settle_->timer);
  watch->fd_ = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
  if (watch->fd_ < 0) return Status::FromErrno(errno, "cannot watch the network");
  sockaddr_nl address{};
  address.nl_family = AF_NETLINK;
  address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_IFADDR | RTMGRP_IPV6_ROUTE;
  if (::bind(watch->fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    return Status::FromErrno(errno, "cannot watch the network");
  const int err = fd_listen(watch->fd_, FD_READ, &NetworkWatch::OnReadable, watch.get());
  if (err) return Status::FromErrno(err, "cannot watch the network");
  *out = std::move(watch);
  return Status();
}

NetworkWatch::~NetworkWatch() {
  if (settle_) tmr_cancel(&settle_->timer);
  if (fd_ >= 0) {
    fd_close(fd_);
    ::close(fd_);
  }
}

void NetworkWatch::OnReadable(int, void* arg) {
  auto* self = static_cast<NetworkWatch*>(arg);
  // What changed is read again from the kernel when the burst has settled,
  // so the messages themselves only need draining. An overrun (ENOBUFS)
  // lost some of them, which is a change all the same.
  char buffer[8192];
  bool changed = false;
  for (;;) {
    const ssize_t n = ::recv(self->fd_, buffer, sizeof buffer, 0);
    // Keeps reading until recv reports nothing more, such as EAGAIN on the empty non-blocking
    // socket or a return of zero.
    if (n > 0 || (n < 0 && errno == ENOBUFS)) {
      changed = true;
      continue;
    }
    break;
  }
  // Each start pushes the deadline back. For example, messages at 0, 30 and 60 ms with settle_ms
  // 200 lead to a single on_change_ call at about 260 ms.
  if (changed) tmr_start(&self->settle_->timer, self->settle_ms_, &NetworkWatch::OnSettled, self);
}

void NetworkWatch::OnSettled(void* arg) {
  auto* self = static_cast<NetworkWatch*>(arg);
  if (self->on_change_) self->on_change_();
}

}  // namespace tellaro::stack
