#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "stack_harness.h"

namespace tellaro::stack::test {
namespace {

constexpr std::uint8_t kMark[] = {0xA5, 0x5A};

// Marks outgoing datagrams and accepts only marked ones, stripping one mark:
// a datagram that skipped the outgoing hook, or passed it twice, cannot be parsed.
struct MarkingHooks {
  std::atomic<int> sent{0};
  std::atomic<int> received{0};
  std::atomic<int> invites_to_drop{0};

  DatagramHooks Make() {
    DatagramHooks hooks;
    hooks.outgoing = [this](std::vector<std::uint8_t>& d) {
      d.insert(d.begin(), std::begin(kMark), std::end(kMark));
      ++sent;
      return true;
    };
    hooks.incoming = [this](std::vector<std::uint8_t>& d) {
      if (d.size() < 2 || d[0] != kMark[0] || d[1] != kMark[1]) return false;
      d.erase(d.begin(), d.begin() + 2);
      ++received;
      const std::string text(d.begin(), d.end());
      if (text.rfind("INVITE ", 0) == 0 && invites_to_drop > 0) {
        --invites_to_drop;  // lost on the way: the caller must retransmit
        return false;
      }
      return true;
    };
    return hooks;
  }
};

bool Settle(const std::function<bool()>& condition) {
  for (int i = 0; i < 500; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

TEST(SipHooks, EveryDatagramPassesEachHookExactlyOnce) {
  TestEndpoint caller;
  TestEndpoint callee;
  MarkingHooks caller_hooks, callee_hooks;
  callee_hooks.invites_to_drop = 1;
  caller->SetSipHooks(caller_hooks.Make());
  callee->SetSipHooks(callee_hooks.Make());
  callee.SetOnIncoming([&callee](CallId id) {
    callee->AnswerCall(id, 180);
    callee->AnswerCall(id, 200);
  });
  const std::string registrar = "127.0.0.1:" + std::to_string(callee.port());
  AccountId account = kInvalidId;
  // Registering at the callee: it refuses REGISTER (501), also through the hooks.
  ASSERT_TRUE(caller->AddAccount({"sip:1001@" + registrar, "sip:" + registrar, 100, "1001", "pw"}, &account).ok());
  ASSERT_TRUE(caller.WaitFor([](const Event& e) { return e.kind == Event::kRegState && e.code == 501; }));
  CallId id = kInvalidId;
  ASSERT_TRUE(caller->MakeCall(account, "sip:2002@" + registrar, nullptr, &id).ok());
  ASSERT_TRUE(caller.WaitForCallState(CallState::kConfirmed));
  ASSERT_TRUE(caller->HangupCall(id).ok());
  ASSERT_TRUE(callee.WaitForCallState(CallState::kDisconnected));
  EXPECT_EQ(callee_hooks.invites_to_drop, 0);
  // Each datagram one side sent arrived once at the other, marked once.
  EXPECT_TRUE(Settle([&] { return caller_hooks.sent == callee_hooks.received; }))
      << caller_hooks.sent << " sent, " << callee_hooks.received << " received";
  EXPECT_TRUE(Settle([&] { return callee_hooks.sent == caller_hooks.received; }))
      << callee_hooks.sent << " sent, " << caller_hooks.received << " received";
  // REGISTER, INVITE twice, ACK, BYE at least.
  EXPECT_GE(caller_hooks.sent, 5);
}

TEST(SipHooks, OffByDefaultAndSwitchedOffByEmptyHooks) {
  TestEndpoint caller;
  TestEndpoint callee;
  MarkingHooks hooks;
  caller->SetSipHooks(hooks.Make());
  caller->SetSipHooks({});
  const std::string registrar = "127.0.0.1:" + std::to_string(callee.port());
  AccountId account = kInvalidId;
  ASSERT_TRUE(caller->AddAccount({"sip:1001@" + registrar, "sip:" + registrar, 100, "1001", "pw"}, &account).ok());
  ASSERT_TRUE(caller.WaitFor([](const Event& e) { return e.kind == Event::kRegState && e.code == 501; }));
  EXPECT_EQ(hooks.sent, 0);
}

}  // namespace
}  // namespace tellaro::stack::test
