/*
 * Registers a helper below all of libre's own helpers on a UDP socket, so datagrams meet hooks_
 * last on send and first on receive. STUN is passed untouched on send and offered to stun_ first
 * on receive. SipSocketCapture installs itself per thread so that the wrapped udp_listen hands it
 * the first socket opened while it lives. Captures nest, each restoring the previous one when
 * destroyed.
 */
#include "stack/socket_hook.h"

#include "stack/stun_mapping.h"

#include <re.h>

#include <climits>

extern "C" {
int __real_udp_listen(struct udp_sock** usp, const struct sa* local, udp_recv_h* rh, void* arg);
int __wrap_udp_listen(struct udp_sock** usp, const struct sa* local, udp_recv_h* rh, void* arg);
}

namespace tellaro::stack {

namespace {

// Below every helper libre itself registers: last on send, first on receive.
constexpr int kLowestLayer = INT_MIN;

thread_local SipSocketCapture* t_capture = nullptr;

}  // namespace

SocketHook::~SocketHook() { Detach(); }

Status SocketHook::Attach(udp_sock* sock) {
  // Detaching first keeps a second Attach from leaving two helpers registered.
  Detach();
  const int err = udp_register_helper(&helper_, sock, kLowestLayer, &SocketHook::OnSend, &SocketHook::OnReceive, this);
  if (err) return Status::FromErrno(err, "cannot hook UDP socket");
  sock_ = sock;
  return Status();
}

void SocketHook::Detach() {
  helper_ = static_cast<udp_helper*>(mem_deref(helper_));
  sock_ = nullptr;
}

bool SocketHook::OnSend(int* err, sa* dst, mbuf* mb, void* arg) {
  auto* self = static_cast<SocketHook*>(arg);
  if (LooksLikeStun(mbuf_buf(mb), mbuf_get_left(mb))) return false;
  if (self->observer_) self->observer_(mbuf_buf(mb), mbuf_get_left(mb));
  const auto hooks = self->hooks_;
  if (!hooks || !hooks->outgoing) return false;
  // libre keeps `mb` for retransmissions: transform a copy.
  std::vector<std::uint8_t> data(mbuf_buf(mb), mbuf_buf(mb) + mbuf_get_left(mb));
  // A false return drops the datagram, and the send is reported done with no error.
  if (!hooks->outgoing(data)) {
    *err = 0;
    return true;
  }
  mbuf* copy = mbuf_alloc(data.size() ? data.size() : 1);
  if (!copy) {
    *err = ENOMEM;
    return true;
  }
  *err = mbuf_write_mem(copy, data.data(), data.size());
  copy->pos = 0;
  // Sending from this helper on keeps the copy from passing through this hook again.
  if (!*err) *err = udp_send_helper(self->sock_, dst, copy, self->helper_);
  mem_deref(copy);
  return true;
}

bool SocketHook::OnReceive(sa*, mbuf* mb, void* arg) {
  auto* self = static_cast<SocketHook*>(arg);
  if (self->stun_ && self->stun_->Claim(mbuf_buf(mb), mbuf_get_left(mb))) return true;
  const auto hooks = self->hooks_;
  if (!hooks || !hooks->incoming) return false;
  const size_t start = mb->pos;
  std::vector<std::uint8_t> data(mbuf_buf(mb), mbuf_buf(mb) + mbuf_get_left(mb));
  // A false return drops the datagram. Otherwise mb is rewritten from its old position so libre
  // reads the changed bytes, and a failed rewrite also drops it.
  if (!hooks->incoming(data)) return true;
  mb->pos = start;
  mb->end = start;
  if (mbuf_write_mem(mb, data.data(), data.size())) return true;
  mb->pos = start;
  return false;
}

SipSocketCapture::SipSocketCapture() : previous_(t_capture) { t_capture = this; }

SipSocketCapture::~SipSocketCapture() { t_capture = previous_; }

void SipSocketCapture::Capture(udp_sock* sock) {
  // Only the first socket is kept.
  if (!sock_) sock_ = sock;
}

Status SipSocketCapture::Check() const {
  if (!sock_) return Status(StatusClass::kSystem, 0, "SIP socket not captured: link with -Wl,--wrap=udp_listen");
  return Status();
}

}  // namespace tellaro::stack

// The socket is reported only when the real listen succeeds and a capture is active on this
// thread.
int __wrap_udp_listen(struct udp_sock** usp, const struct sa* local, udp_recv_h* rh, void* arg) {
  const int err = __real_udp_listen(usp, local, rh, arg);
  if (err == 0 && tellaro::stack::t_capture) tellaro::stack::t_capture->Capture(*usp);
  return err;
}
