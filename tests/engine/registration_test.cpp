// The registration of a stored account: refreshes with their balance
// queries, and the watchdog that registers again after the registrar was down.
#include "store/account_row.h"
#include "support/phone_test.h"

namespace tellaro::testing {
namespace {

constexpr char kRegistered[] = "account 2001 registered at";
constexpr char kBalanceQuery[] = "OPTIONS sip:queryaccount@";

class Registration : public PhoneTest {};

TEST_F(Registration, EveryRefreshSendsOneBalanceQuery) {
  // The service grants two seconds, so the phone refreshes every few seconds.
  StartService({"--expires", "2"});
  StartPhone();
  RegisterStoredAccount();
  ASSERT_TRUE(WaitFor([&] { return ServiceLogCount(kRegistered) >= 4; })) << Diagnostics();
  ASSERT_TRUE(WaitFor([&] {
    return ServiceLogCount(kBalanceQuery) == ServiceLogCount(kRegistered);
  })) << Diagnostics();
  EXPECT_TRUE(Online());
  EXPECT_EQ(Account().GetStatus().text, SkinText("uistr_acnt_online"));
  ASSERT_TRUE(WaitFor([&] { return Text("acnt_balance") == "余额：12.50"; })) << Text("acnt_balance");
}

// The phone does not answer a challenge to its balance query: the label
// keeps its empty balance and no further query follows.
TEST_F(Registration, ChallengedBalanceQueryLeavesTheLabelAlone) {
  StartService({}, true);
  StartPhone();
  RegisterStoredAccount();
  ASSERT_TRUE(WaitFor([&] { return ServiceLogCount("SIP/2.0 401") >= 2; })) << Diagnostics();
  // The status timer has shown the balance label several times meanwhile.
  AdvanceWindowClock(3000);
  EXPECT_EQ(Text("acnt_balance"), "余额：");
  EXPECT_EQ(ServiceLogCount(kBalanceQuery), 1u);
}

// A failed refresh leaves the account offline while the registrar still
// holds it: the watchdog withdraws it (an un-REGISTER the registrar
// challenges) and adds it again.
TEST_F(Registration, WatchdogReplacesAnAccountTheRegistrarStillHolds) {
  StartService();
  StartPhone();
  RegisterStoredAccount();
  Account().SetOnline(false);
  AdvanceWindowClock(60000);
  ASSERT_TRUE(service_.wait_for_log("account 2001 unregistered")) << Diagnostics();
  ASSERT_TRUE(WaitFor([&] { return Online() && ServiceLogCount(kRegistered) == 2; })) << Diagnostics();
}

TEST_F(Registration, WatchdogRegistersAgainAfterTheRegistrarWasDown) {
  StartService({"--expires", "2"});
  const std::string port = std::to_string(service_.port());
  StartPhone();
  RegisterStoredAccount();

  ASSERT_EQ(service_.stop(), 0);
  // The next refresh finds nobody and times out.
  ASSERT_TRUE(WaitFor([&] { return !Online(); }, 120s)) << Diagnostics();
  ASSERT_TRUE(WaitFor([&] { return Text("login_status") == "登录失败.."; })) << Diagnostics();
  EXPECT_EQ(Account().GetStatus().text, SkinText("uistr_acnt_timeout"));
  EXPECT_TRUE(Control("login_submit")->IsEnabled());

  ASSERT_TRUE(service_.start({"--port", port, "--expires", "2"})) << service_.log();
  // The watchdog's next tick, a minute later, adds the account again.
  AdvanceWindowClock(60000);
  ASSERT_TRUE(WaitFor([&] { return Online(); })) << Diagnostics();
  EXPECT_EQ(Account().GetStatus().text, SkinText("uistr_acnt_online"));
}

}  // namespace
}  // namespace tellaro::testing
