// Logging in through the login panel against the test service on the
// registrar address the build names.
#include "app/account_row.h"
#include "app/config_db.h"
#include "phone_fixture.h"
#include "tellaro/service_config.h"
#include "ui/kit/option.h"

namespace tellaro::engine_test {
namespace {

class Login : public PhoneTest {
 protected:
  void SetUp() override {
    StartService({"--port", std::to_string(service::kRegistrarPort)});
    PhoneSetup setup;
    setup.stored_account = false;
    StartPhone(setup);
    // The start-up timer fills the (empty) form one second after start.
    AdvanceWindowClock(1000);
  }

  void Submit(std::string_view name, std::string_view password) {
    // A new name clears the password field, so the name goes first.
    window_->SetText("login_uname", name);
    window_->SetText("login_upwd", password);
    ClickOn("login_submit");
  }

  std::string StoredPassword() {
    std::string password = "(no row)";
    ConfigDb().Query("select * from account", {}, [&](const SqlRow& row) { password = row.TextOr("reg_pwd"); });
    return password;
  }
};

struct RefusedLogin {
  std::string name;
  std::string user;
  std::string password;
  std::string status_key;  // the account's status text
};

class RefusedLogins : public Login, public ::testing::WithParamInterface<RefusedLogin> {};

TEST_P(RefusedLogins, SayWhyAndLetTheUserTryAgain) {
  const RefusedLogin& c = GetParam();
  Submit(c.user, c.password);
  EXPECT_EQ(Text("login_status"), "登录中..");
  EXPECT_FALSE(Control("login_submit")->IsEnabled());

  ASSERT_TRUE(WaitFor([&] { return Control("login_submit")->IsEnabled(); })) << Diagnostics();
  EXPECT_EQ(Text("login_status"), "账号或密码错误..");
  EXPECT_EQ(Account().GetStatus().text, SkinText(c.status_key));
  EXPECT_FALSE(Online());
  EXPECT_TRUE(Control("login_panel")->IsVisible());
}

INSTANTIATE_TEST_SUITE_P(Table, RefusedLogins,
                         ::testing::Values(RefusedLogin{"wrong_password", kUser, "not-the-password", "uistr_acnt_401"},
                                           RefusedLogin{"unknown_account", "2999", kPassword, "uistr_acnt_404"}),
                         [](const ::testing::TestParamInfo<RefusedLogin>& case_info) { return case_info.param.name; });

TEST_F(Login, RightPasswordGoesOnlineAndShowsTheMainPanel) {
  Submit(kUser, kPassword);
  EXPECT_EQ(Text("login_status"), "登录中..");
  EXPECT_FALSE(Control("login_submit")->IsEnabled());
  EXPECT_EQ(Account().reg_srv, std::string(service::kRegistrarHost) + ":" + std::to_string(service::kRegistrarPort));

  ASSERT_TRUE(WaitFor([&] { return Control("main_panel")->IsVisible(); })) << Diagnostics();
  EXPECT_TRUE(Online());
  EXPECT_FALSE(Control("login_panel")->IsVisible());
  EXPECT_EQ(Account().GetStatus().text, SkinText("uistr_acnt_online"));
  ASSERT_TRUE(WaitFor([&] { return Text("acnt_balance") == "余额：12.50"; })) << Text("acnt_balance");
}

TEST_F(Login, UnrememberedPasswordIsNotStored) {
  auto* remember = dynamic_cast<kit::COptionUI*>(Control("login_rmbpwd"));
  ASSERT_NE(remember, nullptr);
  remember->Selected(false);
  Submit(kUser, kPassword);
  EXPECT_EQ(StoredPassword(), "");
  ASSERT_TRUE(WaitFor([&] { return Online(); })) << Diagnostics();

  remember->Selected(true);
  Submit(kUser, kPassword);
  EXPECT_EQ(StoredPassword(), kPassword);
}

TEST_F(Login, EmptyNameOrPasswordDoesNothing) {
  const std::string status_before = Text("login_status");
  const std::string stored_before = StoredPassword();
  for (const auto& [name, password] : {std::pair<std::string, std::string>{"", kPassword}, {kUser, ""}}) {
    Submit(name, password);
    EXPECT_TRUE(Control("login_submit")->IsEnabled());
    EXPECT_EQ(Text("login_status"), status_before);
    EXPECT_EQ(Account().acc_id, 0);
    EXPECT_EQ(StoredPassword(), stored_before);
  }
  EXPECT_EQ(ServiceLogCount("REGISTER sip:"), 0u);
}

}  // namespace
}  // namespace tellaro::engine_test
