/*
 * Binds an RTP socket on a random even port and an RTCP socket on the port after it, retrying on
 * conflicts; the destructor releases both.
 */
#include "udp_port_pair.h"

#include <cerrno>

namespace tellaro::service {
namespace {

constexpr std::uint16_t kFirstPort = 16384;
constexpr std::uint16_t kPortCount = 16384;
constexpr int kAttempts = 64;

}  // namespace

UdpPortPair::~UdpPortPair() {
  mem_deref(rtcp_);
  mem_deref(rtp_);
}

int UdpPortPair::Open(const struct sa& address, udp_recv_h* rtp_handler, udp_recv_h* rtcp_handler, void* arg) {
  // Sockets from an earlier Open are released first.
  rtp_ = static_cast<struct udp_sock*>(mem_deref(rtp_));
  rtcp_ = static_cast<struct udp_sock*>(mem_deref(rtcp_));
  int err = EADDRINUSE;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    // % binds before &. For example, a random 40001 gives 40001 % 16384 = 7233, cleared to 7232,
    // so RTP gets port 23616 and RTCP gets 23617. RTP ports run from 16384 to 32766.
    const auto port = static_cast<std::uint16_t>(kFirstPort + (rand_u16() % kPortCount & ~1u));
    struct sa local = address;
    sa_set_port(&local, port);
    err = udp_listen(&rtp_, &local, rtp_handler, arg);
    if (err != 0) {
      continue;
    }
    sa_set_port(&local, static_cast<std::uint16_t>(port + 1));
    err = udp_listen(&rtcp_, &local, rtcp_handler, arg);
    if (err == 0) {
      return 0;
    }
    // RTP is released when RTCP fails, so the next attempt starts clean. After 64 failures the
    // last error is returned.
    rtp_ = static_cast<struct udp_sock*>(mem_deref(rtp_));
  }
  return err;
}

std::uint16_t UdpPortPair::port() const {
  struct sa local {};
  // Returns 0 when the pair is not open.
  if (rtp_ == nullptr || udp_local_get(rtp_, &local) != 0) {
    return 0;
  }
  return sa_port(&local);
}

}  // namespace tellaro::service
