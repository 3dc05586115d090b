// The service stops answering in the middle of a call, as if every packet
// were lost: for five seconds the call survives or ends cleanly; for good, the
// phone ends it once no media has come for the stack's limit. Its history row
// is complete either way.
#include <signal.h>

#include <chrono>

#include "store/account_row.h"
#include "stack/endpoint.h"
#include "support/phone_test.h"

namespace tellaro::testing {
namespace {

using namespace std::chrono_literals;

using ServicePause = PhoneAndService;

TEST_F(ServicePause, CallOutlivesFiveSilentSecondsAndItsHistoryRowIsComplete) {
  LogIn();
  CallAndWaitUntilConnected(kEchoNumber);

  ASSERT_EQ(kill(service_.pid(), SIGSTOP), 0);
  WaitFor([] { return false; }, 5s, 10);
  ASSERT_EQ(kill(service_.pid(), SIGCONT), 0);

  if (LineBusy()) {
    // Still up: the call clock goes on, and the call ends when the user hangs up.
    const int seconds = window_->engine()->CurrentCallSeconds();
    ASSERT_TRUE(WaitFor([&] { return window_->engine()->CurrentCallSeconds() > seconds; }, 30s, 10));
    HangUpAndWaitUntilFree();
  }
  ASSERT_TRUE(WaitForLastCallLength());
  const auto rows = History();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].number, kEchoNumber);
  EXPECT_EQ(rows[0].type, 1);
  EXPECT_EQ(rows[0].answered, 1);
  EXPECT_GE(rows[0].length, 5);
  EXPECT_TRUE(WaitForSoundToSpeaker()) << "no busy tone after the call";
  EXPECT_TRUE(Account().Online());
  EXPECT_EQ(window_->GetText("edit_dialnum"), "");
}

TEST_F(ServicePause, FrozenServiceCallEndsWhenNoMediaComesAndItsHistoryRowKeepsTheLength) {
  LogIn();
  CallAndWaitUntilConnected(kEchoNumber);
  ASSERT_TRUE(WaitFor([&] { return window_->engine()->CurrentCallSeconds() >= 2; }, 30s, kClockFollowsRealTime));

  ASSERT_EQ(kill(service_.pid(), SIGSTOP), 0);
  const auto frozen = std::chrono::steady_clock::now();
  const bool ended = WaitFor([&] { return !LineBusy(); }, 45s, kClockFollowsRealTime);
  const auto waited = std::chrono::steady_clock::now() - frozen;
  ASSERT_EQ(kill(service_.pid(), SIGCONT), 0);
  ASSERT_TRUE(ended) << Diagnostics();
  EXPECT_LE(waited, 35s);
  EXPECT_GE(waited, std::chrono::milliseconds(stack::kMediaSilenceLimitMs - 1000));

  ASSERT_TRUE(WaitForLastCallLength());
  const auto rows = History();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].answered, 1);
  EXPECT_GE(rows[0].length, 2 + static_cast<int>(stack::kMediaSilenceLimitMs / 1000) - 1);
  const std::string log = PhoneLog();
  EXPECT_NE(log.find("ended: 408 No media from the far end"), std::string::npos);
  EXPECT_NE(log.find("\nBYE sip:"), std::string::npos) << "the phone says goodbye";
  // The status line says why the call ended, also once the busy tone's two
  // seconds have reset the dial display.
  const std::string reason = window_->Text("uistr_call_no_media");
  EXPECT_FALSE(reason.empty());
  EXPECT_TRUE(WaitFor([&] { return window_->GetText("stat_callout") == reason; }, 5s, kClockFollowsRealTime));
  WaitFor([] { return false; }, 3s, kClockFollowsRealTime);
  EXPECT_EQ(window_->GetText("stat_callout"), reason);
}

}  // namespace
}  // namespace tellaro::testing
