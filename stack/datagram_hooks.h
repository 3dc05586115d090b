// Transforms applied to datagrams at the boundary between the stack and its
// UDP sockets. Each runs on the stack's thread and changes the datagram in
// place (it may grow or shrink); returning false drops the datagram. An empty
// transform leaves datagrams as they are (the default).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace tellaro::stack {

using DatagramTransform = std::function<bool(std::vector<std::uint8_t>& datagram)>;

struct DatagramHooks {
  DatagramTransform outgoing;  // after the stack printed it, before the socket
  DatagramTransform incoming;  // after the socket, before the stack parses it
};

// RTP and RTCP sockets of every call's audio stream.
struct MediaHooks {
  DatagramHooks rtp;
  DatagramHooks rtcp;
};

}  // namespace tellaro::stack
