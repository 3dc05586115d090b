// UDP ports on 127.0.0.1 for programs that are told their port before they
// bind it: sipp (its SIP port, and its audio port with the video port two
// above), kamailio, baresip (SIP and media), the phone's stored SIP and RTP
// ports, and addresses where nothing may answer.
//
// A port found free and let go again is no promise: a bind to port 0 in the
// same network namespace (the service, the gateway, the stack, a test's own
// socket) may take it before the program binds it. So these ports come from
// 10000-16383, where nobody on the test's loopback picks a port by itself:
// the kernel hands out ports from 32768 up (ip_local_port_range), the service
// picks its relay ports from 16384 up and the stack its media ports from 20000
// up; sipp's own defaults (6000, 8888) lie below. No port is handed out twice
// in a process, and each is checked free when it is handed out. Each test
// process runs in a network namespace of its own (own_network.sh) where only
// it and its children bind, so the port is still free when the program binds
// it.
//
// Where no namespace can be made the test processes share the machine's
// loopback: each then starts at a place in the block of its own (by its
// process id), the check skips ports that another one holds, and ports of
// the machine's ephemeral range, should it reach into the block, are skipped.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <mutex>
#include <utility>

#include "support/loopback_udp.h"

namespace tellaro::testing {

namespace unused_udp_port {

constexpr unsigned kFirst = 10000;
constexpr unsigned kEnd = 16384;

inline bool Ephemeral(unsigned port) {
  static const auto range = [] {
    unsigned low = 32768, high = 60999;
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> low >> high;
    return std::pair{low, high};
  }();
  return port >= range.first && port <= range.second;
}

inline bool Free(unsigned port) {
  auto wanted = static_cast<std::uint16_t>(port);
  const int fd = BindLoopbackUdp(&wanted);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace unused_udp_port

// The first of `count` consecutive unused ports, the first one even (RTP
// beside its RTCP); 0 when the block has none left.
inline std::uint16_t UnusedUdpPorts(unsigned count) {
  using namespace unused_udp_port;
  static std::mutex mutex;
  static unsigned next = kFirst + static_cast<unsigned>(::getpid()) * 64 % (kEnd - kFirst);
  static unsigned passed = 0;
  const std::lock_guard lock(mutex);
  while (passed < kEnd - kFirst) {
    const unsigned skipped = next % 2;
    if (next + skipped + count > kEnd) {
      passed += kEnd - next;
      next = kFirst;
      continue;
    }
    const unsigned first = next + skipped;
    next = first + count;
    passed += skipped + count;
    bool unused = true;
    for (unsigned port = first; unused && port < first + count; ++port) unused = !Ephemeral(port) && Free(port);
    if (unused) return static_cast<std::uint16_t>(first);
  }
  return 0;
}

// One unused port.
inline std::uint16_t UnusedUdpPort() { return UnusedUdpPorts(1); }

// Ports for sipp's -mp: its audio port, and its video port two above.
inline constexpr unsigned kSippMediaPorts = 4;

// Ports to give a phone (ours, or baresip) for its media: each call takes an RTP and RTCP pair
// from the first port up, past pairs still taken by calls before it.
inline constexpr unsigned kPhoneMediaPorts = 16;

}  // namespace tellaro::testing
