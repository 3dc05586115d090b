/*
 * Runs two test endpoints in one process and calls from one to the other, checking both the call
 * and its media end to end. The first test answers with 180 then 200, waits for both sides to be
 * confirmed with media, checks that both sides share one call id, sends a 1 kHz tone and two DTMF
 * digits across, and hangs up from the callee. The second test hangs up and places a new call
 * while holding the stack's lock, then checks that the new call gets its own id and that the ended
 * call's last event still arrives.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "stack_harness.h"

namespace tellaro::stack::test {
namespace {

AccountId AddIdleAccount(TestEndpoint& phone, const std::string& user) {
  const std::string registrar = "127.0.0.1:" + std::to_string(UnusedUdpPort());
  AccountId id = kInvalidId;
  // EXPECT rather than ASSERT because the helper returns a value. On failure the id stays
  // kInvalidId.
  EXPECT_TRUE(phone->AddAccount({"sip:" + user + "@" + registrar, "sip:" + registrar, 100, user, "pw"}, &id).ok());
  return id;
}

double Energy(const std::vector<std::int16_t>& frame) {
  double sum = 0;
  for (auto s : frame) sum += static_cast<double>(s) * s;
  // Mean of the squared samples. An 8000-amplitude sine gives 8000² / 2 = 3.2e7, so the 1e6
  // threshold below means an RMS of about 1000.
  return sum / static_cast<double>(frame.size());
}

TEST(TwoEndpoints, CallCarriesAudioAndDtmfAndEndsFromTheCallee) {
  TestEndpoint caller;
  TestEndpoint callee;
  // Captures callee by reference; the endpoint outlives every callback of this test.
  callee.SetOnIncoming([&callee](CallId id) {
    callee->AnswerCall(id, 180);
    callee->AnswerCall(id, 200);
  });
  const AccountId account = AddIdleAccount(caller, "1001");
  AddIdleAccount(callee, "2002");
  CallId out = kInvalidId;
  ASSERT_TRUE(caller->MakeCall(account, "sip:2002@" + callee.address(), nullptr, &out).ok());
  ASSERT_TRUE(caller.WaitForCallState(CallState::kConfirmed));
  ASSERT_TRUE(callee.WaitForCallState(CallState::kConfirmed));
  // Waits on each side for a media-state event with code 1 before touching call audio.
  ASSERT_TRUE(caller.WaitFor([](const Event& e) { return e.kind == Event::kMediaState && e.code == 1; }));
  ASSERT_TRUE(callee.WaitFor([](const Event& e) { return e.kind == Event::kMediaState && e.code == 1; }));

  // Both sides saw the same dialog.
  CallInfo caller_info, callee_info;
  ASSERT_TRUE(caller->GetCallInfo(out, &caller_info).ok());
  // The test takes the callee's only call to have id 0.
  ASSERT_TRUE(callee->GetCallInfo(0, &callee_info).ok());
  EXPECT_EQ(caller_info.call_id, callee_info.call_id);
  EXPECT_NE(callee_info.remote_uri.find("1001"), std::string::npos);

  auto send = caller->CallAudio(out);
  auto receive = callee->CallAudio(0);
  ASSERT_TRUE(send && receive);
  // One 20 ms frame at each side's own clock rate.
  std::vector<std::int16_t> tone(send->ClockRate() / 50);
  std::vector<std::int16_t> heard(receive->ClockRate() / 50);
  double best = 0;
  // The loop runs at most 500 frames (about 10 s of 20 ms sleeps) and stops early once a received
  // frame carries the tone.
  for (int frame = 0; frame < 500 && best < 1e6; ++frame) {
    for (std::size_t i = 0; i < tone.size(); ++i)
      tone[i] = static_cast<std::int16_t>(
          8000 * std::sin(2 * M_PI * 1000 * static_cast<double>(frame * tone.size() + i) / 8000));
    send->PutFrame(tone);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    while (receive->GetFrame(heard)) best = std::max(best, Energy(heard));
  }
  EXPECT_GT(best, 1e6);

  ASSERT_TRUE(caller->DialDtmf(out, "5#").ok());
  std::string digits;
  // Polls for up to about 10 s, adding digits until two have arrived.
  for (int i = 0; i < 500 && digits.size() < 2; ++i) {
    digits += callee->TakeReceivedDtmf(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(digits, "5#");

  // Hanging up from the callee must end the call on both sides.
  ASSERT_TRUE(callee->HangupCall(0).ok());
  ASSERT_TRUE(caller.WaitForCallState(CallState::kDisconnected));
  ASSERT_TRUE(callee.WaitForCallState(CallState::kDisconnected));
}

bool HasCallState(const TestEndpoint& phone, CallId id, CallState state) {
  for (const auto& e : phone.events())
    if (e.kind == Event::kCallState && e.id == id && e.code == static_cast<int>(state)) return true;
  return false;
}

// A call hung up here counts no more, although its last event may still be
// on the way: the next call goes out at once, under an id of its own.
TEST(TwoEndpoints, NextCallGoesOutRightAfterHangingUp) {
  TestEndpoint caller;
  TestEndpoint callee;
  callee.SetOnIncoming([&callee](CallId id) { callee->AnswerCall(id, 200); });
  const AccountId account = AddIdleAccount(caller, "1001");
  AddIdleAccount(callee, "2002");
  const std::string uri = "sip:2002@" + callee.address();
  CallId first = kInvalidId;
  ASSERT_TRUE(caller->MakeCall(account, uri, nullptr, &first).ok());
  ASSERT_TRUE(caller.WaitForCallState(CallState::kConfirmed));

  CallId second = kInvalidId;
  {
    // Holding the stack's lock keeps the first call's DISCONNECTED event from being handled meanwhile.
    const Endpoint::Lock lock(&*caller);
    // The hangup and the next MakeCall run back to back under the lock.
    ASSERT_TRUE(caller->HangupCall(first).ok());
    ASSERT_TRUE(caller->MakeCall(account, uri, nullptr, &second).ok());
  }
  // The new call must not reuse the ended call's id.
  EXPECT_NE(second, first);
  ASSERT_TRUE(caller.WaitFor([&](const Event& e) {
    return e.kind == Event::kCallState && e.id == second && e.code == static_cast<int>(CallState::kConfirmed);
  }));
  // Once the lock was released, the first call's DISCONNECTED event was still delivered.
  EXPECT_TRUE(HasCallState(caller, first, CallState::kDisconnected));
  CallInfo info;
  ASSERT_TRUE(caller->GetCallInfo(second, &info).ok());
  EXPECT_EQ(info.state, CallState::kConfirmed);
  EXPECT_FALSE(caller->GetCallInfo(first, &info).ok()) << "an ended call is gone once its last event was handled";
  ASSERT_TRUE(caller->HangupCall(second).ok());
  // On the callee, the second incoming call has id 1, after the first call's 0.
  ASSERT_TRUE(callee.WaitFor([&](const Event& e) { return e.kind == Event::kCallState && e.id == 1 &&
                                                          e.code == static_cast<int>(CallState::kDisconnected); }));
}

}  // namespace
}  // namespace tellaro::stack::test
