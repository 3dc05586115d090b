// The registrar goes away while the phone is logged in and comes back: the
// phone shows that it is offline meanwhile and is online again within one
// round of its 60-second watchdog.
#include <chrono>
#include <string>
#include <thread>

#include "store/account_row.h"
#include "support/phone_test.h"

namespace tellaro::testing {
namespace {

using namespace std::chrono_literals;

class RegistrarRestart : public PhoneAndService {
 protected:
  // Short registrations, so that the phone soon asks the stopped registrar.
  RegistrarRestart() { service_arguments_ = {"--expires", "4"}; }
};

TEST_F(RegistrarRestart, ShowsOfflineWhileTheRegistrarIsDownAndIsOnlineWithinSixtyOneSecondsOfItsReturn) {
  LogIn();
  ASSERT_TRUE(WaitFor([&] { return window_->GetText("stat_ext") == std::string("{i reg_ok.png} ") + kUser; }));
  ASSERT_EQ(service_.stop(), 0);

  // A refresh goes unanswered; the clock runs at about real speed meanwhile.
  ASSERT_TRUE(WaitFor([&] { return !Account().Online(); }, 120s, 10));
  ASSERT_TRUE(WaitFor([&] { return window_->GetText("stat_ext") == std::string("{i reg_stop.png} ") + kUser; }, 30s))
      << window_->GetText("stat_ext");
  const std::string status = Account().GetStatus().text;
  EXPECT_EQ(status, window_->Text("uistr_acnt_timeout"));
  EXPECT_NE(desktop_.tray.tooltip_text().find(std::string(kUser) + " " + status), std::string::npos)
      << desktop_.tray.tooltip_text();
  EXPECT_TRUE(Control("main_panel")->IsVisible()) << "an outage does not log the user out";

  ASSERT_TRUE(service_.start(OnRegistrarPort(service_arguments_))) << service_.log();
  // At most 61 s of the window's clock; the registration itself may then
  // take its time in real time.
  int clock_ms = 0;
  while (clock_ms < 61000 && !Account().Online()) {
    backend_.RunPending();
    backend_.AdvanceTime(100);
    clock_ms += 100;
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_TRUE(WaitFor([&] { return Account().Online(); }, 30s, 0)) << service_.log();
  EXPECT_LE(clock_ms, 61000);
  ASSERT_TRUE(WaitFor([&] { return window_->GetText("stat_ext") == std::string("{i reg_ok.png} ") + kUser; }));
  EXPECT_EQ(Account().GetStatus().text, window_->Text("uistr_acnt_online"));
}

}  // namespace
}  // namespace tellaro::testing
