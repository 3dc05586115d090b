// A login that fails, read by a screen reader: the phone names why under the
// form and gives the login button back, whether the registrar refused the
// password, could not read a datagram made with a wrong one, or never answered.
#include <atspi/atspi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tellaro/service_config.h"
#include "tests/accessible/accessible_phone.h"
#include "tests/service/service_process.h"

namespace tellaro::accessible::testing {
namespace {

using namespace std::chrono_literals;

enum class Registrar {
  // The service as a gateway to a plain one that keeps another password for
  // the account: the challenge is answered, and refused.
  kRefusesThePassword,
  // The wire format's key is the password: a wrong one leaves nothing the
  // service can read, and no answer comes.
  kCannotReadTheRequest,
  kAbsent,
};

struct LoginFailure {
  const char* name;
  Registrar registrar;
  const char* password;
  const char* told;  // under the form
};

void PrintTo(const LoginFailure& failure, std::ostream* out) { *out << failure.name; }

class AccessiblePhoneLoginFailure : public AccessiblePhone, public ::testing::WithParamInterface<LoginFailure> {
 protected:
  bool Enabled(AtspiAccessible* object) {
    AtspiStateSet* states = atspi_accessible_get_state_set(object);
    const bool enabled = states && atspi_state_set_contains(states, ATSPI_STATE_ENABLED);
    if (states) g_object_unref(states);
    return enabled;
  }

  // A plain service behind the gateway, with its own accounts.
  service::testing::ServiceProcess plain_;
};

TEST_P(AccessiblePhoneLoginFailure, NamesWhyUnderTheFormAndGivesTheLoginButtonBack) {
  const LoginFailure& failure = GetParam();
  const std::string registrar_port = std::to_string(service::kRegistrarPort);
  switch (failure.registrar) {
    case Registrar::kRefusesThePassword:
      ASSERT_EQ(plain_.add_account(kUser, "another-one", "1"), 0);
      ASSERT_TRUE(plain_.start());
      service_.stop();
      ASSERT_TRUE(service_.start(
          {"--port", registrar_port, "--gateway", "127.0.0.1:" + std::to_string(plain_.port())}));
      break;
    case Registrar::kCannotReadTheRequest:
      break;
    case Registrar::kAbsent:
      service_.stop();
      break;
  }
  StartPhone();
  ASSERT_NO_FATAL_FAILURE(TypeInto("text", "账号", kUser));
  ASSERT_NO_FATAL_FAILURE(TypeInto("password text", "密码", failure.password));
  ASSERT_NO_FATAL_FAILURE(Press("push button", "登录"));

  // The stack gives up on an unanswered request after half a minute.
  const bool told = WaitFor(
      [&] {
        tree_ = std::make_unique<AccessibleTree>("tellaro");
        AtspiAccessible* login = tree_->Find("push button", "登录");
        return tree_->Find("label", failure.told) && login && Enabled(login);
      },
      120s);
  EXPECT_TRUE(told) << tree_->Describe() << service_.log() << Diagnostics();
  // The form stays, with the name as typed, for another try.
  AtspiAccessible* account = tree_->Find("text", "账号");
  ASSERT_TRUE(account) << tree_->Describe();
  EXPECT_EQ(TextOf(account), kUser);
  EXPECT_FALSE(tree_->FindIf("label", [](const std::string& name) { return name.starts_with("余额"); }));
  if (failure.registrar == Registrar::kRefusesThePassword) {
    EXPECT_NE(plain_.log().find("REGISTER of account 2001 refused: wrong credentials"), std::string::npos)
        << plain_.log();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, AccessiblePhoneLoginFailure,
    ::testing::Values(LoginFailure{"refused_password", Registrar::kRefusesThePassword, kPassword, "账号或密码错误.."},
                      LoginFailure{"wrong_wire_key", Registrar::kCannotReadTheRequest, "not-the-password",
                                   "登录失败.."},
                      LoginFailure{"no_registrar", Registrar::kAbsent, kPassword, "登录失败.."}),
    [](const ::testing::TestParamInfo<LoginFailure>& case_info) { return std::string(case_info.param.name); });

}  // namespace
}  // namespace tellaro::accessible::testing
