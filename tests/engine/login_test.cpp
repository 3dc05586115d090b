// Logging in through the login panel against the test service on the
// registrar address the build names.
#include "store/account_row.h"
#include "store/config_db.h"
#include "ui/skin_text_format.h"
#include "support/phone_test.h"
#include "tests/stack/stack_harness.h"
#include "tellaro/service_config.h"
#include "ui/kit/option.h"

namespace tellaro::testing {
namespace {

// Starts the phone on the template's account row so the login panel is used, fills and submits the
// form through its controls, and checks the outcome in the window, the process-wide account record
// and the config database.
class Login : public PhoneTest {
 protected:
  void StartPhoneWithoutAccount() {
    PhoneSetup setup;
    setup.stored_account = StoredAccount::kTemplate;
    StartPhone(setup);
    // The start-up timer fills the form one second after start.
    AdvanceWindowClock(1000);
  }

  void Submit(std::string_view name, std::string_view password) {
    // A new name clears the password field, so the name goes first.
    window_->SetText("login_uname", name);
    window_->SetText("login_upwd", password);
    ClickOn("login_submit");
  }

  // Returns "(no row)" when the account table is empty, so a missing row cannot pass for an empty
  // stored password; with several rows the last one read wins.
  std::string StoredPassword() {
    std::string password = "(no row)";
    ConfigDb().Query("select * from account", {}, [&](const SqlRow& row) { password = row.TextOr("reg_pwd"); });
    return password;
  }

  // Waits until the registrar's answer has given the button back.
  void ExpectRefused(const std::string& login_status, const std::string& status_text) {
    // Checked straight after Submit: the in-progress status shows and the button stays disabled
    // until an answer arrives.
    EXPECT_EQ(Text("login_status"), "登录中..");
    EXPECT_FALSE(Control("login_submit")->IsEnabled());
    // The 120 s limit leaves room for a login that ends only in a timeout, as with a wrong
    // password.
    ASSERT_TRUE(WaitFor([&] { return Control("login_submit")->IsEnabled(); }, 120s)) << Diagnostics();
    EXPECT_EQ(Text("login_status"), login_status);
    EXPECT_EQ(Account().GetStatus().text, status_text);
    EXPECT_FALSE(Online());
    EXPECT_TRUE(Control("login_panel")->IsVisible());
  }

  // The registrar port as text, used both for --port and for the "host:port" the account should
  // store.
  const std::string registrar_port_ = std::to_string(service::kRegistrarPort);
};

TEST_F(Login, RightPasswordGoesOnlineAndShowsTheMainPanel) {
  StartService({"--port", registrar_port_});
  StartPhoneWithoutAccount();
  Submit(kUser, kPassword);
  EXPECT_EQ(Text("login_status"), "登录中..");
  EXPECT_FALSE(Control("login_submit")->IsEnabled());
  // The account's server is the build's registrar host with this port, set from the form as soon
  // as it is submitted.
  EXPECT_EQ(Account().reg_srv, std::string(service::kRegistrarHost) + ":" + registrar_port_);

  ASSERT_TRUE(WaitFor([&] { return Control("main_panel")->IsVisible(); })) << Diagnostics();
  EXPECT_TRUE(Online());
  EXPECT_FALSE(Control("login_panel")->IsVisible());
  EXPECT_EQ(Account().GetStatus().text, SkinText("uistr_acnt_online"));
  // kBalance "12.5" is shown with two decimals once the balance query has been answered.
  ASSERT_TRUE(WaitFor([&] { return Text("acnt_balance") == "余额：12.50"; })) << Text("acnt_balance");
}

// The password is also the key of the wire format, so a service cannot even
// read a REGISTER made with a wrong one: the phone hears nothing back.
TEST_F(Login, WrongPasswordEndsInATimeout) {
  StartService({"--port", registrar_port_});
  StartPhoneWithoutAccount();
  Submit(kUser, "not-the-password");
  ExpectRefused("登录失败..", SkinText("uistr_acnt_timeout"));
}

// One table row: the sipp scenario, the code and reason it answers with, the login status
// expected, and the skin-text key for the account status.
struct RegistrarAnswer {
  std::string name;
  std::string scenario;  // in tests/stack/sipp
  int code;
  std::string reason;
  std::string login_status;
  std::string status_key;  // the account's status text, formatted with the code
};

// Lets gtest print a case as e.g. "403 Forbidden" instead of its raw bytes.
void PrintTo(const RegistrarAnswer& answer, std::ostream* out) { *out << answer.code << ' ' << answer.reason; }

// A plain registrar (sipp behind the service's gateway) answers the login,
// at once or after a digest challenge. Whatever it answers, the login ends.
class RegistrarAnswers : public Login, public ::testing::WithParamInterface<RegistrarAnswer> {};

TEST_P(RegistrarAnswers, SetTheStatusTextsAndGiveTheButtonBack) {
  const RegistrarAnswer& answer = GetParam();
  // sipp listens on a free UDP port and the service forwards the REGISTER to it through --gateway.
  const std::uint16_t sipp_port = stack::test::UnusedUdpPort();
  stack::test::Sipp registrar(answer.scenario, sipp_port,
                              {"-key", "code", std::to_string(answer.code), "-key", "reason", answer.reason});
  StartService({"--port", registrar_port_, "--gateway", "127.0.0.1:" + std::to_string(sipp_port)});
  StartPhoneWithoutAccount();
  Submit(kUser, kPassword);
  // The expected account status is the skin text with the code filled in, e.g.
  // uistr_acnt_retry_code with "500".
  ExpectRefused(answer.login_status, ui::FormatSkinText(SkinText(answer.status_key), std::to_string(answer.code)));
  // The scenario must have run to its end, so the phone's REGISTER did reach sipp.
  EXPECT_TRUE(registrar.Succeeded());
}

// Each row's name becomes the test's suffix, e.g.
// Table/RegistrarAnswers.SetTheStatusTextsAndGiveTheButtonBack/forbidden_403.
INSTANTIATE_TEST_SUITE_P(
    Table, RegistrarAnswers,
    ::testing::Values(
        RegistrarAnswer{"forbidden_403", "register_reply.xml", 403, "Forbidden", "账号或密码错误..", "uistr_acnt_401"},
        RegistrarAnswer{"not_found_404", "register_reply.xml", 404, "Not Found", "账号或密码错误..", "uistr_acnt_404"},
        RegistrarAnswer{"unavailable_503", "register_reply.xml", 503, "Service Unavailable", "登录失败..",
                        "uistr_acnt_timeout"},
        RegistrarAnswer{"server_error_500", "register_reply.xml", 500, "Server Internal Error", "登录失败..",
                        "uistr_acnt_retry_code"},
        RegistrarAnswer{"digest_answer_forbidden_403", "register_challenge_then_reply.xml", 403, "Forbidden",
                        "账号或密码错误..", "uistr_acnt_401"},
        RegistrarAnswer{"digest_answer_challenged_again_401", "register_challenge_then_reply.xml", 401,
                        "Unauthorized", "登录失败..", "uistr_acnt_retry_code"}),
    [](const ::testing::TestParamInfo<RegistrarAnswer>& case_info) { return case_info.param.name; });

// Runs the test with the remember-password option both on and off.
class RememberPassword : public Login, public ::testing::WithParamInterface<bool> {};

TEST_P(RememberPassword, DecidesWhetherThePasswordIsStored) {
  StartService({"--port", registrar_port_});
  StartPhoneWithoutAccount();
  // dynamic_cast yields null if the control is not an option control, which the next assertion
  // catches.
  auto* remember = dynamic_cast<kit::COptionUI*>(Control("login_rmbpwd"));
  ASSERT_NE(remember, nullptr);
  remember->Selected(GetParam());
  Submit(kUser, kPassword);
  // Checked straight after Submit: with the option off the stored row holds an empty password.
  EXPECT_EQ(StoredPassword(), GetParam() ? kPassword : "");
  EXPECT_EQ(Account().reg_pwd, kPassword) << "the phone keeps it for this run either way";
  // Waiting for online afterwards shows that an unstored password still logs in.
  ASSERT_TRUE(WaitFor([&] { return Online(); })) << Diagnostics();
}

INSTANTIATE_TEST_SUITE_P(Table, RememberPassword, ::testing::Bool());

TEST_F(Login, EmptyNameOrPasswordDoesNothing) {
  StartService({"--port", registrar_port_});
  StartPhoneWithoutAccount();
  const std::string status_before = Text("login_status");
  const std::string stored_before = StoredPassword();
  // Tries an empty name with the right password, then the right name with an empty password.
  for (const auto& [name, password] : {std::pair<std::string, std::string>{"", kPassword}, {kUser, ""}}) {
    Submit(name, password);
    EXPECT_TRUE(Control("login_submit")->IsEnabled());
    EXPECT_EQ(Text("login_status"), status_before);
    // acc_id stays at the 0 StartPhone set, so no account was added.
    EXPECT_EQ(Account().acc_id, 0);
    EXPECT_EQ(StoredPassword(), stored_before);
  }
  // No REGISTER reached the service for either attempt.
  EXPECT_EQ(ServiceLogCount("REGISTER sip:"), 0u);
}

}  // namespace
}  // namespace tellaro::testing
