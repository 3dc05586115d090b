// Two UDP sockets on neighbouring ports, the first one even: an RTP socket and the RTCP socket
// that a peer reaches at the RTP port plus one.
#pragma once

#include <re.h>

#include <cstdint>

namespace tellaro::service {

class UdpPortPair {
 public:
  UdpPortPair() = default;
  ~UdpPortPair();
  UdpPortPair(const UdpPortPair&) = delete;
  UdpPortPair& operator=(const UdpPortPair&) = delete;

  // Binds both sockets on `address` (its port is ignored); 0 or an errno value.
  int Open(const struct sa& address, udp_recv_h* rtp_handler, udp_recv_h* rtcp_handler, void* arg);

  struct udp_sock* rtp() const {
    return rtp_;
  }
  struct udp_sock* rtcp() const {
    return rtcp_;
  }
  // The RTP socket's port; the RTCP socket has the next one.
  std::uint16_t port() const;

 private:
  struct udp_sock* rtp_ = nullptr;
  struct udp_sock* rtcp_ = nullptr;
};

}  // namespace tellaro::service
