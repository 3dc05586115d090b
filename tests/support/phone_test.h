// GoogleTest fixtures over PhoneWithService. PhoneTest leaves starting the
// service and the phone to each test; PhoneAndService starts both in SetUp,
// the service on the registrar port and the phone logged out with the
// remembered account in its login form.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/phone_with_service.h"

namespace tellaro::testing {

class PhoneTest : public ::testing::Test, public PhoneWithService {
 protected:
  void TearDown() override { ClosePhone(); }

  // The steps of PhoneWithService, as fatal assertions of the test.
  void StartService(const std::vector<std::string>& arguments = {}, bool challenge_balance = false) {
    ASSERT_TRUE(PhoneWithService::StartService(arguments, challenge_balance));
  }
  void StartPhone(const PhoneSetup& setup = {}) { ASSERT_TRUE(PhoneWithService::StartPhone(setup)); }
  void RegisterStoredAccount() { ASSERT_TRUE(PhoneWithService::RegisterStoredAccount()); }
  void LogIn() { ASSERT_TRUE(PhoneWithService::LogIn()); }
  void Dial(std::string_view number) { ASSERT_TRUE(PhoneWithService::Dial(number)); }
  void CallAndWaitUntilConnected(std::string_view number) {
    ASSERT_TRUE(PhoneWithService::CallAndWaitUntilConnected(number));
  }
  void HangUpAndWaitUntilFree() { ASSERT_TRUE(PhoneWithService::HangUpAndWaitUntilFree()); }
  void ClickOn(kit::CWindowWnd& window, kit::CControlManagerUI& manager, kit::CControlUI* control) {
    ASSERT_TRUE(PhoneWithService::ClickOn(window, manager, control));
  }
  void ClickOn(std::string_view name) { ASSERT_TRUE(PhoneWithService::ClickOn(name)) << name; }
};

class PhoneAndService : public PhoneTest {
 protected:
  PhoneAndService() {
    // The window's clock runs ahead of real time while a test waits.
    wait_clock_step_ms_ = 50;
    setup_.stored_account = StoredAccount::kRemembered;
  }

  void SetUp() override {
    StartService(OnRegistrarPort(service_arguments_));
    if (HasFatalFailure()) return;
    StartPhone(setup_);
  }

  void TearDown() override {
    PhoneTest::TearDown();
    EXPECT_EQ(exit_code_, -1) << "the phone wanted to exit";
  }

  // Extra options of the service that SetUp starts.
  std::vector<std::string> service_arguments_;
  // How SetUp starts the phone.
  PhoneSetup setup_;
};

}  // namespace tellaro::testing
