// The accounts page with the test service on a private loopback port: an
// account created in the dialog registers, and the state label follows it.
#include <gtest/gtest.h>

#include <string>

#include "settings_fixture.h"

namespace tellaro::dialogs {
namespace {

class AccountRegistration : public testing::SettingsFixture {
 protected:
  void SetUp() override {
    StartService();
    if (HasFatalFailure()) return;
    // The dialog's clock runs ahead of real time while a test waits.
    wait_clock_step_ms_ = 50;
    SettingsFixture::SetUp();
  }

  void ApplyNewAccount(const std::string& password) {
    Find("cfg_basic_acnt")->SetVisible(true);
    Click("cfg_basic_acnt");
    Click("acnt_new");
    SetTextOf("acnt_srv", "127.0.0.1");
    SetTextOf("acnt_port", std::to_string(service_.port()));
    SetTextOf("acnt_name", testing::kUser);
    SetTextOf("acnt_pwd", password);
    Click("acnt_apply");
  }
};

TEST_F(AccountRegistration, ANewAccountRegistersAndTheLabelFollows) {
  OpenDialog();
  ApplyNewAccount(testing::kPassword);
  EXPECT_EQ(TextOf("acnt_reg_stat"), "{a}{f 3}登录中..{/f}{/a}");
  ASSERT_TRUE(WaitFor([&] { return Account().Online(); })) << service_.log();
  ASSERT_TRUE(WaitFor([&] { return TextOf("acnt_reg_stat") == "{a}{f 3}在线{/f}{/a}"; })) << TextOf("acnt_reg_stat");

  // Disabled, it leaves the stack and stays so.
  Click("acnt_enabled");
  Click("acnt_apply");
  EXPECT_FALSE(Account().Online());
  backend_.AdvanceTime(2000);
  backend_.RunPending();
  EXPECT_EQ(TextOf("acnt_reg_stat"), "{a}{f 3}账号禁用{/f}{/a}");
}

}  // namespace
}  // namespace tellaro::dialogs
