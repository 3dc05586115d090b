// Peers that never answer: the stack gives up when SIP's transaction timer
// (64 * T1, 32 s) runs out and reports 408 Request Timeout.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "stack_harness.h"

namespace tellaro::stack::test {
namespace {

// Longer than the transaction timer, with room for a loaded machine.
constexpr auto kTimerWait = std::chrono::seconds(120);

// A bound loopback UDP port that reads nothing and answers nothing.
class SilentPeer {
 public:
  SilentPeer() : fd_(socket(AF_INET, SOCK_DGRAM, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    address_ = "127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
  }
  ~SilentPeer() { close(fd_); }
  SilentPeer(const SilentPeer&) = delete;
  SilentPeer& operator=(const SilentPeer&) = delete;

  const std::string& address() const { return address_; }

 private:
  int fd_;
  std::string address_;
};

TEST(NoAnswer, RegistrationToASilentRegistrarFailsWith408) {
  TestEndpoint phone;
  SilentPeer registrar;
  AccountId id = kInvalidId;
  ASSERT_TRUE(
      phone->AddAccount({"sip:1001@" + registrar.address(), "sip:" + registrar.address(), 100, "1001", "pw"}, &id)
          .ok());
  ASSERT_TRUE(phone.WaitFor([](const Event& e) { return e.kind == Event::kRegState; }, 0, kTimerWait));
  const auto events = phone.events();
  const auto reg =
      std::find_if(events.begin(), events.end(), [](const Event& e) { return e.kind == Event::kRegState; });
  EXPECT_EQ(reg->code, 408);
  AccountInfo info;
  ASSERT_TRUE(phone->GetAccountInfo(id, &info).ok());
  EXPECT_EQ(info.last_status_code, 408);
  EXPECT_EQ(info.last_status_text, "Request Timeout");
  EXPECT_FALSE(info.registered);
}

TEST(NoAnswer, CallToASilentPeerEndsWith408) {
  TestEndpoint phone;
  SilentPeer callee;
  AccountId account = kInvalidId;
  const std::string registrar = "127.0.0.1:" + std::to_string(UnusedUdpPort());
  ASSERT_TRUE(phone->AddAccount({"sip:1001@" + registrar, "sip:" + registrar, 100, "1001", "pw"}, &account).ok());
  CallId call = kInvalidId;
  ASSERT_TRUE(phone->MakeCall(account, "sip:2002@" + callee.address(), nullptr, &call).ok());
  ASSERT_TRUE(phone.WaitForCallState(CallState::kDisconnected, 0, kTimerWait));

  EXPECT_EQ(phone.CallStates(),
            (std::vector<int>{static_cast<int>(CallState::kCalling), static_cast<int>(CallState::kDisconnected)}));
  // The state callback for DISCONNECTED sees the timeout as the last status.
  const auto events = phone.events();
  const auto last = std::find_if(events.rbegin(), events.rend(), [](const Event& e) {
    return e.kind == Event::kCallState && e.code == static_cast<int>(CallState::kDisconnected);
  });
  EXPECT_EQ(last->text, "408");
  // The call slot is free again for the next call.
  CallId next = kInvalidId;
  EXPECT_TRUE(phone->MakeCall(account, "sip:2002@" + callee.address(), nullptr, &next).ok());
  EXPECT_TRUE(phone->HangupCall(next).ok());
}

}  // namespace
}  // namespace tellaro::stack::test
