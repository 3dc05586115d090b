/*
 * Tests call flows of the phone against sipp scenarios. Outgoing calls are answered, rejected,
 * cancelled, held and re-invited; incoming calls are answered, refused, cancelled, or turned away
 * while a call is in progress. The fixture gives every test a phone with one account whose
 * registrar port gets no answer, so only the call's own exchange matters. Each test starts sipp
 * with a scenario file and port, drives the phone, then checks the phone's recorded events and
 * sipp's Succeeded.
 */
#include <gtest/gtest.h>

#include "stack_harness.h"

namespace tellaro::stack::test {
namespace {

// The integers that call-state events carry in Event::code, compared against below.
constexpr int kCalling = 1, kEarly = 3, kConnecting = 4, kConfirmed = 5, kDisconnected = 6;

// A phone with an account whose registrar is a port nobody answers on.
class SippCall : public ::testing::Test {
 protected:
  // Forwarded to TestEndpoint; only SippSpareSlot passes 1.
  explicit SippCall(unsigned extra_incoming_calls = 0) : phone(extra_incoming_calls) {}

  void SetUp() override {
    const std::string registrar = "127.0.0.1:" + std::to_string(UnusedUdpPort());
    // A failure here aborts the test before its body runs.
    ASSERT_TRUE(phone->AddAccount({"sip:1001@" + registrar, "sip:" + registrar, 100, "1001", "secret"}, &account).ok());
  }

  CallId Dial(std::uint16_t port) {
    CallId id = kInvalidId;
    // EXPECT rather than ASSERT because gtest's fatal assertions only work in void functions; on
    // failure the returned id stays kInvalidId.
    EXPECT_TRUE(phone->MakeCall(account, "sip:12345@127.0.0.1:" + std::to_string(port), nullptr, &id).ok());
    return id;
  }

  CallInfo Info(CallId id) {
    CallInfo info;
    phone->GetCallInfo(id, &info);
    return info;
  }

  TestEndpoint phone;
  AccountId account = kInvalidId;
};

TEST_F(SippCall, OutgoingAnsweredThenHungUpByFarEnd) {
  const std::uint16_t port = UnusedUdpPort();
  Sipp far("uas_answer_then_bye.xml", port);
  // Its address goes to MakeCall where Dial passes nullptr; it outlives the call, which is waited
  // on until it disconnects.
  int token = 7;
  CallId id = kInvalidId;
  ASSERT_TRUE(phone->MakeCall(account, "sip:12345@127.0.0.1:" + std::to_string(port), &token, &id).ok());
  ASSERT_TRUE(phone.WaitForCallState(CallState::kDisconnected));
  EXPECT_TRUE(far.Succeeded());
  // The whole sequence of state codes, in order, with none extra.
  EXPECT_EQ(phone.CallStates(), (std::vector<int>{kCalling, kEarly, kConnecting, kConfirmed, kDisconnected}));
  EXPECT_TRUE(phone.WaitFor([](const Event& e) { return e.kind == Event::kMediaState && e.code == 1; }));
  EXPECT_TRUE(phone.WaitFor([](const Event& e) { return e.kind == Event::kDialog && !e.text.empty(); }));
}

TEST_F(SippCall, EarlyMediaThenAnswerThenLocalHangup) {
  const std::uint16_t port = UnusedUdpPort();
  Sipp far("uas_early_then_answer.xml", port);
  const CallId id = Dial(port);
  ASSERT_TRUE(phone.WaitForCallState(CallState::kConfirmed));
  bool saw_183 = false;
  // The early state must have come with the text "183".
  for (const auto& e : phone.events())
    if (e.kind == Event::kCallState && e.code == kEarly && e.text == "183") saw_183 = true;
  EXPECT_TRUE(saw_183);
  ASSERT_TRUE(phone->HangupCall(id).ok());
  ASSERT_TRUE(phone.WaitForCallState(CallState::kDisconnected));
  EXPECT_TRUE(far.Succeeded());
}

class SippRefusal : public SippCall, public ::testing::WithParamInterface<std::pair<int, const char*>> {};

TEST_P(SippRefusal, RefusedCallDisconnectsWithTheCode) {
  const std::uint16_t port = UnusedUdpPort();
  Sipp far("uas_reject.xml", port,
           {"-key", "code", std::to_string(GetParam().first), "-key", "reason", GetParam().second});
  Dial(port);
  ASSERT_TRUE(phone.WaitFor([&](const Event& e) {
    // The disconnect event's text is the refusal code in decimal, for example "486".
    return e.kind == Event::kCallState && e.code == kDisconnected && e.text == std::to_string(GetParam().first);
  }));
  EXPECT_TRUE(far.Succeeded());
}

INSTANTIATE_TEST_SUITE_P(Codes, SippRefusal,
                         ::testing::Values(std::make_pair(486, "Busy Here"), std::make_pair(404, "Not Found")));

TEST_F(SippCall, CallerCancelsWhileRinging) {
  const std::uint16_t port = UnusedUdpPort();
  Sipp far("uas_ring_until_cancel.xml", port);
  const CallId id = Dial(port);
  // Hanging up only after the early state means the call is ended while still ringing.
  ASSERT_TRUE(phone.WaitForCallState(CallState::kEarly));
  ASSERT_TRUE(phone->HangupCall(id).ok());
  ASSERT_TRUE(phone.WaitForCallState(CallState::kDisconnected));
  EXPECT_TRUE(far.Succeeded());
}

TEST_F(SippCall, HoldAndUnholdByReinvite) {
  const std::uint16_t port = UnusedUdpPort();
  Sipp far("uas_hold_unhold.xml", port);
  const CallId id = Dial(port);
  ASSERT_TRUE(phone.WaitFor([](const Event& e) { return e.kind == Event::kMediaState && e.code == 1; }));
  // Later waits search only events after this index. Otherwise the earlier code-1 media event
  // would satisfy the wait after resuming at once.
  const std::size_t before_hold = phone.events().size();
  ASSERT_TRUE(phone->SetHold(id).ok());
  ASSERT_TRUE(phone.WaitFor([](const Event& e) { return e.kind == Event::kMediaState && e.code == 2; }, before_hold));
  const std::size_t before_resume = phone.events().size();
  // Media state must return to code 1, seen only among events after before_resume.
  ASSERT_TRUE(phone->Reinvite(id, true).ok());
  ASSERT_TRUE(phone.WaitFor([](const Event& e) { return e.kind == Event::kMediaState && e.code == 1; }, before_resume));
  ASSERT_TRUE(phone->HangupCall(id).ok());
  EXPECT_TRUE(far.Succeeded());
}

// A re-INVITE needing an extension the phone lacks is refused with 420 naming it; the call
// stays up: sipp's next re-INVITE is answered and its BYE ends the call.
TEST_F(SippCall, ReinviteRequiringAnExtensionIsRefusedAndTheCallStaysUp) {
  // The same flow runs twice on one phone, once for each extension named in the required header.
  for (const char* extension : {"100rel", "x-unheard-of"}) {
    SCOPED_TRACE(extension);
    // Limits the state check to this round's events, since the phone's list keeps the previous
    // round's.
    const std::size_t before = phone.events().size();
    const std::uint16_t port = UnusedUdpPort();
    Sipp far("uas_reinvite_requiring_extension.xml", port, {"-key", "require", extension});
    Dial(port);
    ASSERT_TRUE(phone.WaitForCallState(CallState::kDisconnected, before));
    EXPECT_TRUE(far.Succeeded());
    const auto events = phone.events();
    std::vector<int> states;
    for (std::size_t i = before; i < events.size(); ++i)
      if (events[i].kind == Event::kCallState) states.push_back(events[i].code);
    // No early state is expected in this sequence.
    EXPECT_EQ(states, (std::vector<int>{kCalling, kConnecting, kConfirmed, kDisconnected}));
  }
}

TEST_F(SippCall, IncomingAnsweredThenHungUpByCaller) {
  phone.SetOnIncoming([this](CallId id) {
    phone->AnswerCall(id, 180);
    phone->AnswerCall(id, 200);
  });
  // Here sipp is the caller, on its own free port, sending to the phone's address.
  Sipp caller("uac_call_then_bye.xml", UnusedUdpPort(), {}, phone.address());
  EXPECT_TRUE(caller.Succeeded());
  ASSERT_TRUE(phone.WaitForCallState(CallState::kDisconnected));
  ASSERT_TRUE(phone.WaitFor([](const Event& e) { return e.kind == Event::kIncoming; }));
  EXPECT_EQ(phone.CallStates(), (std::vector<int>{kEarly, kConnecting, kConfirmed, kDisconnected}));
}

TEST_F(SippCall, IncomingCancelledByCaller) {
  Sipp caller("uac_cancel.xml", UnusedUdpPort(), {}, phone.address());
  ASSERT_TRUE(phone.WaitForCallState(CallState::kDisconnected));
  EXPECT_TRUE(caller.Succeeded());
  const auto events = phone.events();
  // The call ends with 487 as its last event text.
  EXPECT_EQ(events.back().text, "487");
}

TEST_F(SippCall, IncomingRefusedWith486) {
  phone.SetOnIncoming([this](CallId id) { phone->AnswerCall(id, 486); });
  Sipp caller("uac_expect_busy.xml", UnusedUdpPort(), {}, phone.address());
  ASSERT_TRUE(phone.WaitForCallState(CallState::kDisconnected));
  EXPECT_TRUE(caller.Succeeded());
}

// No incoming handler is set, and the outgoing call is still ringing, so the second call must be
// refused with 486 without the application answering it.
TEST_F(SippCall, SecondIncomingCallGets486FromTheStack) {
  const std::uint16_t port = UnusedUdpPort();
  Sipp far("uas_ring_until_cancel.xml", port);
  const CallId first = Dial(port);
  ASSERT_TRUE(phone.WaitForCallState(CallState::kEarly));
  Sipp caller("uac_expect_busy.xml", UnusedUdpPort(), {}, phone.address());
  EXPECT_TRUE(caller.Succeeded());
  ASSERT_TRUE(phone->HangupCall(first).ok());
  EXPECT_TRUE(far.Succeeded());
}

// The application answers in its own time: the caller has 100 Trying first.
TEST_F(SippCall, IncomingInviteIsAnsweredWithTryingBeforeRinging) {
  // The handler does nothing, so the call waits unanswered until the test answers it.
  phone.SetOnIncoming([](CallId) {});
  Sipp caller("uac_trying_ringing_cancel.xml", UnusedUdpPort(), {}, phone.address());
  ASSERT_TRUE(phone.WaitFor([](const Event& e) { return e.kind == Event::kIncoming; }));
  const CallId id = phone.events().back().id;
  ASSERT_TRUE(phone->AnswerCall(id, 180).ok());
  EXPECT_TRUE(caller.Succeeded());
  ASSERT_TRUE(phone.WaitForCallState(CallState::kDisconnected));
  std::size_t incoming = 0;
  for (const auto& e : phone.events()) incoming += e.kind == Event::kIncoming ? 1 : 0;
  // Exactly one incoming event across the whole run.
  EXPECT_EQ(incoming, 1u);
  EXPECT_EQ(phone.events().back().text, "487");
}

TEST_F(SippCall, CallerCancelsBeforeTheApplicationAnswers) {
  phone.SetOnIncoming([](CallId) {});
  Sipp caller("uac_cancel_after_trying.xml", UnusedUdpPort(), {}, phone.address());
  ASSERT_TRUE(phone.WaitForCallState(CallState::kDisconnected));
  EXPECT_TRUE(caller.Succeeded());
  const auto events = phone.events();
  EXPECT_EQ(events.back().text, "487");
  for (const auto& e : events) EXPECT_NE(e.kind, Event::kDialog) << "a call never accepted creates no dialog";
  // The ended call counts no more: the next caller is offered to the application.
  Sipp next("uac_trying_ringing_cancel.xml", UnusedUdpPort(), {}, phone.address());
  // events was copied before the next caller started, so the first event at this index belongs to
  // the new call.
  const std::size_t before = events.size();
  ASSERT_TRUE(phone.WaitFor([](const Event& e) { return e.kind == Event::kIncoming; }, before));
  ASSERT_TRUE(phone->AnswerCall(phone.events()[before].id, 180).ok());
  EXPECT_TRUE(next.Succeeded());
}

// With a spare incoming slot the application sees the second call and
// refuses it itself, while the first call goes on.
class SippSpareSlot : public SippCall {
 protected:
  // One extra incoming slot lets a second call reach the application.
  SippSpareSlot() : SippCall(1) {}
};

TEST_F(SippSpareSlot, SecondIncomingCallReachesTheApplication) {
  const std::uint16_t port = UnusedUdpPort();
  Sipp far("uas_ring_until_cancel.xml", port);
  const CallId first = Dial(port);
  ASSERT_TRUE(phone.WaitForCallState(CallState::kEarly));
  phone.SetOnIncoming([this](CallId id) { phone->AnswerCall(id, 486); });
  const std::size_t before = phone.events().size();
  Sipp caller("uac_expect_busy.xml", UnusedUdpPort(), {}, phone.address());
  EXPECT_TRUE(caller.Succeeded());
  ASSERT_TRUE(phone.WaitFor([](const Event& e) { return e.kind == Event::kIncoming; }, before));
  const CallId second = phone.events()[before].id;
  EXPECT_NE(second, first);
  ASSERT_TRUE(phone.WaitFor(
      [second](const Event& e) { return e.kind == Event::kCallState && e.id == second && e.code == kDisconnected; },
      before));
  // After the second call began, no event may concern the first call.
  for (std::size_t i = before; i < phone.events().size(); ++i) {
    EXPECT_NE(phone.events()[i].id, first) << "the first call is left alone";
  }
  // The first call is still ringing after the second one was refused.
  EXPECT_EQ(Info(first).state, CallState::kEarly);
  ASSERT_TRUE(phone->HangupCall(first).ok());
  EXPECT_TRUE(far.Succeeded());
}

}  // namespace
}  // namespace tellaro::stack::test
