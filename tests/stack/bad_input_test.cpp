/*
 * Fires malformed UDP datagrams at a TestEndpoint over loopback, then checks that the stack still
 * answers well-formed requests: an unknown method draws a 501 and OPTIONS draws a 200. Peer owns a
 * UDP socket on a kernel-chosen loopback port. It builds minimal SIP requests whose Via names that
 * port, so replies come back to it, and Receive skips answers until one contains the wanted text.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "stack_harness.h"

namespace tellaro::stack::test {
namespace {

class Peer {
 public:
  // Binding to port 0 lets the kernel pick a free port; getsockname then reads it back for the Via
  // and From headers.
  explicit Peer(std::uint16_t target) : fd_(socket(AF_INET, SOCK_DGRAM, 0)) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
    socklen_t len = sizeof local;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &len);
    port_ = ntohs(local.sin_port);
    target_.sin_family = AF_INET;
    target_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    target_.sin_port = htons(target);
  }
  ~Peer() { close(fd_); }

  void Send(const std::string& data) {
    sendto(fd_, data.data(), data.size(), 0, reinterpret_cast<const sockaddr*>(&target_), sizeof target_);
  }

  // The first answer whose text contains `needle`, or empty after the wait.
  std::string Receive(const std::string& needle) {
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd pfd{fd_, POLLIN, 0};
      // Short 200 ms polls keep rechecking the deadline, which is set from the harness's kWait.
      if (poll(&pfd, 1, 200) <= 0) continue;
      char buffer[65536];
      const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) continue;
      std::string text(buffer, static_cast<std::size_t>(n));
      // Answers that lack the needle, such as replies provoked by the garbage, are skipped.
      if (text.find(needle) != std::string::npos) return text;
    }
    return {};
  }

  std::string Request(const std::string& method, const std::string& branch) {
    const std::string me = "127.0.0.1:" + std::to_string(port_);
    // The branch goes into both the Via branch and the Call-ID, so each request forms its own
    // transaction.
    return method + " sip:phone@127.0.0.1 SIP/2.0\r\nVia: SIP/2.0/UDP " + me + ";branch=z9hG4bK" + branch +
           "\r\nFrom: <sip:probe@" + me + ">;tag=1\r\nTo: <sip:phone@127.0.0.1>\r\nCall-ID: " + branch +
           "@probe\r\nCSeq: 1 " + method + "\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n";
  }

 private:
  int fd_;
  std::uint16_t port_ = 0;
  sockaddr_in target_{};
};

TEST(BadInput, GarbageIsDroppedAndTheStackStillAnswers) {
  TestEndpoint phone;
  Peer peer(phone.port());
  const std::string invite = peer.Request("INVITE", "trunc");
  const std::vector<std::string> garbage = {
      std::string(),
      std::string("\0\0\0\0", 4),
      "SIP/2.0",
      "INVITE",
      invite.substr(0, invite.size() / 2),
      "INVITE sip:x SIP/2.0\r\nContent-Length: 99999\r\n\r\nv=0",
      "SIP/2.0 200 OK\r\nVia: SIP/2.0/UDP 127.0.0.1:1;branch=z9hG4bKnone\r\nCSeq: 1 FOO\r\n\r\n",
      std::string(65000, 'A'),
      "\x4b\x53\x00\x00\x00\x01\xff\xff\x00\xff",
  };
  // The garbage is sent without waiting for answers; the test only checks that the stack answers
  // the requests that follow.
  for (const auto& datagram : garbage) peer.Send(datagram);

  peer.Send(peer.Request("FOO", "unknown"));
  EXPECT_NE(peer.Receive("501"), "");
  peer.Send(peer.Request("OPTIONS", "alive"));
  EXPECT_NE(peer.Receive("SIP/2.0 200"), "");
}

}  // namespace
}  // namespace tellaro::stack::test
