// The service stops answering for five seconds in the middle of a call, as if
// every packet were lost: the call survives or ends cleanly, and its history
// row is complete either way.
#include <signal.h>

#include <chrono>

#include "app/account_row.h"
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

}  // namespace
}  // namespace tellaro::testing
