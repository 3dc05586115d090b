// The service dies in the middle of a call: the call still ends (with the
// busy tone) when the user hangs up, and its length is written.
#include <signal.h>

#include <chrono>

#include "support/phone_test.h"

namespace tellaro::testing {
namespace {

using namespace std::chrono_literals;

using ServiceKilled = PhoneAndService;

TEST_F(ServiceKilled, CallEndsWithTheBusyToneAndItsLengthIsWritten) {
  LogIn();
  CallAndWaitUntilConnected(kEchoNumber);
  ASSERT_TRUE(WaitFor([&] { return window_->engine()->CurrentCallSeconds() >= 2; }));

  ASSERT_EQ(kill(service_.pid(), SIGKILL), 0);
  // The phone's packets now meet a closed port for a while.
  WaitFor([] { return false; }, 2s, 10);

  HangUpAndWaitUntilFree();
  EXPECT_TRUE(WaitForSoundToSpeaker()) << "no busy tone after the call";
  ASSERT_TRUE(WaitForLastCallLength());
  const auto rows = History();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].number, kEchoNumber);
  EXPECT_EQ(rows[0].answered, 1);
  EXPECT_GE(rows[0].length, 2);
  EXPECT_EQ(window_->GetText("stat_callout"), "");
}

}  // namespace
}  // namespace tellaro::testing
