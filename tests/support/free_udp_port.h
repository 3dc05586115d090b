#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace tellaro::testing {

// A UDP socket bound to a port of the system's choice on 127.0.0.1, with that
// port in `port`; -1 (and port 0) when none could be bound.
inline int BindLoopbackUdp(std::uint16_t* port) {
  *port = 0;
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    return -1;
  }
  *port = ntohs(address.sin_port);
  return fd;
}

// Binds a UDP port on 127.0.0.1 and lets it go again, for whoever asks next;
// 0 when none could be bound.
inline std::uint16_t FreeUdpPort() {
  std::uint16_t port = 0;
  const int fd = BindLoopbackUdp(&port);
  if (fd >= 0) ::close(fd);
  return port;
}

}  // namespace tellaro::testing
