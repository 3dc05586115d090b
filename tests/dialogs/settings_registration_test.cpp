// The accounts page with the test service on a private loopback port: an
// account created in the dialog registers, and the state label follows it.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "settings_fixture.h"
#include "tests/service/service_process.h"
#include "ui/kit/tab_layout.h"

namespace tellaro::dialogs {
namespace {

using namespace std::chrono_literals;

class AccountRegistration : public testing::SettingsFixture {
 protected:
  void SetUp() override {
    ASSERT_EQ(service_.add_account("2001", "s3cret", "12.5"), 0);
    ASSERT_TRUE(service_.start());
    SettingsFixture::SetUp();
  }

  // Lets the dialog's clock and the stack's thread run until `done` holds.
  bool WaitFor(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
      backend_.RunPending();
      if (done()) return true;
      backend_.AdvanceTime(50);
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  void ApplyNewAccount(const std::string& password) {
    Find("cfg_basic_acnt")->SetVisible(true);
    Click("cfg_basic_acnt");
    Click("acnt_new");
    SetTextOf("acnt_srv", "127.0.0.1");
    SetTextOf("acnt_port", std::to_string(service_.port()));
    SetTextOf("acnt_name", "2001");
    SetTextOf("acnt_pwd", password);
    Click("acnt_apply");
  }

  service::testing::ServiceProcess service_;
};

TEST_F(AccountRegistration, ANewAccountRegistersAndTheLabelFollows) {
  OpenDialog();
  ApplyNewAccount("s3cret");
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
