/*
 * Catches the socket libre opens while adding a SIP UDP transport. AddUdpTransport arms a
 * per-thread slot, and the link-wrapped udp_listen stores the first successful socket into it and
 * disarms it.
 */
#include "udp_transport_capture.h"

#include <cerrno>

extern "C" {
int __real_udp_listen(struct udp_sock** usp, const struct sa* local, udp_recv_h* rh, void* arg);
int __wrap_udp_listen(struct udp_sock** usp, const struct sa* local, udp_recv_h* rh, void* arg);
}

namespace {

// Armed only for the duration of one sip_transp_add call on the libre thread.
thread_local struct udp_sock** capture_slot = nullptr;

}  // namespace

extern "C" int __wrap_udp_listen(struct udp_sock** usp, const struct sa* local, udp_recv_h* rh, void* arg) {
  const int err = __real_udp_listen(usp, local, rh, arg);
  if (err == 0 && capture_slot != nullptr && usp != nullptr) {
    *capture_slot = *usp;
    // Disarming keeps any later socket from overwriting the one caught.
    capture_slot = nullptr;
  }
  return err;
}

namespace tellaro::service {

int AddUdpTransport(struct sip* sip, const struct sa& local, struct udp_sock*& socket) {
  socket = nullptr;
  capture_slot = &socket;
  const int err = sip_transp_add(sip, SIP_TRANSP_UDP, &local);
  // Disarmed even on failure so that later listens are not captured.
  capture_slot = nullptr;
  if (err != 0) {
    return err;
  }
  return socket != nullptr ? 0 : ENOTSUP;
}

}  // namespace tellaro::service
