// The real phone on an X server, a session bus and an accessibility bus of
// the test's own, seen and operated only through AT-SPI as a screen reader
// does: the login panel's controls with their roles and names, the login
// typed and pressed through the accessible objects, a call made from the
// keypad's buttons, the quit question and the history dialog answered
// through their buttons.
#include <atspi/atspi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/config_db.h"
#include "app/startup.h"
#include "support/free_udp_port.h"
#include "support/read_file.h"
#include "support/session_bus.h"
#include "support/temp_folder.h"
#include "tellaro/service_config.h"
#include "tests/accessible/atspi_tree.h"
#include "tests/service/child_process.h"
#include "tests/service/service_process.h"
#include "tests/ui/phone_environment.h"
#include "tests/ui/x_screen.h"

namespace tellaro::accessible::testing {
namespace {

using namespace std::chrono_literals;
using service::testing::process_running;
using service::testing::spawn_process;
using service::testing::wait_process;
using tellaro::testing::ReadFile;

constexpr const char* kUser = "2001";
constexpr const char* kPassword = "x-s3cret";

bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit = 60s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(100ms);
  }
  return done();
}

class AccessiblePhone : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ui::testing::XScreen::ServerInstalled()) GTEST_SKIP() << "Xvfb is not installed: this test needs an X server";
    screen_ = std::make_unique<ui::testing::XScreen>();
    ASSERT_TRUE(screen_->Running());
    bus_ = std::make_unique<tellaro::testing::SessionBus>();
    ASSERT_FALSE(bus_->address().empty());

    ASSERT_EQ(service_.add_account(kUser, kPassword, "12.5"), 0);
    ASSERT_TRUE(service_.start({"--port", std::to_string(service::kRegistrarPort)}));

    const std::string data_home = home_.File("data");
    data_folder_ = data_home + "/tellaro";
    ASSERT_TRUE(ui::testing::PreparePhoneData(data_folder_));

    ui::testing::PointPhoneAt(*screen_, *bus_, data_home, home_.File("config"));
    // This suite is about the accessibility bus the other window tests leave out.
    unsetenv("NO_AT_BRIDGE");
    unsetenv("AT_SPI_BUS_ADDRESS");
    // The launcher puts the accessibility bus's socket in the runtime folder;
    // one of each test's own keeps tests running side by side apart.
    const std::string runtime = home_.File("runtime");
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    launcher_ =
        spawn_process(AT_SPI_BUS_LAUNCHER, {"--launch-immediately"}, home_.File("a11y.out"), home_.File("a11y.err"));
    ASSERT_GT(launcher_, 0);
    const std::string suppressions = home_.File("lsan.supp");
    std::ofstream(suppressions) << "leak:libfontconfig.so\n";
    setenv("LSAN_OPTIONS", ("suppressions=" + suppressions).c_str(), 1);
    ASSERT_EQ(atspi_init(), 0);
    // A program that asks to be embedded before the registry answers is never
    // listed: wait until the registry speaks before any phone starts.
    ASSERT_TRUE(WaitFor([] {
      AtspiAccessible* desktop = atspi_get_desktop(0);
      GError* error = nullptr;
      atspi_accessible_get_child_count(desktop, &error);
      g_object_unref(desktop);
      if (!error) return true;
      g_error_free(error);
      return false;
    })) << ReadFile(home_.File("a11y.err"));
  }

  void TearDown() override {
    for (pid_t pid : {phone_, launcher_}) {
      if (pid > 0 && process_running(pid)) {
        kill(pid, SIGTERM);
        wait_process(pid, 30s);
      }
    }
  }

  // A fresh snapshot of the phone's objects until one of `role` whose name
  // `fits` shows; that object, held by tree_, or nothing.
  AtspiAccessible* WaitShown(const std::string& role, const std::function<bool(const std::string&)>& fits) {
    AtspiAccessible* found = nullptr;
    WaitFor([&] {
      tree_ = std::make_unique<AccessibleTree>("tellaro");
      found = tree_->FindIf(role, fits);
      return found != nullptr;
    });
    return found;
  }

  AtspiAccessible* WaitShown(const std::string& role, const std::string& name) {
    return WaitShown(role, [&name](const std::string& shown) { return shown == name; });
  }

  // Presses the object through its first action, as a screen reader's "activate" does.
  void Press(const std::string& role, const std::string& name) {
    AtspiAccessible* object = WaitShown(role, name);
    ASSERT_TRUE(object) << role << " '" << name << "' never showed:\n" << tree_->Describe() << Diagnostics();
    AtspiAction* action = atspi_accessible_get_action_iface(object);
    ASSERT_TRUE(action) << name;
    EXPECT_TRUE(atspi_action_do_action(action, 0, nullptr)) << name;
    g_object_unref(action);
  }

  void TypeInto(const std::string& role, const std::string& name, const std::string& text) {
    AtspiAccessible* field = WaitShown(role, name);
    ASSERT_TRUE(field) << name << " never showed:\n" << tree_->Describe() << Diagnostics();
    AtspiEditableText* edit = atspi_accessible_get_editable_text_iface(field);
    ASSERT_TRUE(edit) << name << " takes no text";
    EXPECT_TRUE(atspi_editable_text_set_text_contents(edit, text.c_str(), nullptr));
    g_object_unref(edit);
  }

  // Logs in through the form and waits for the main panel's balance.
  void StartAndLogIn() {
    StartPhone();
    ASSERT_NO_FATAL_FAILURE(TypeInto("text", "账号", kUser));
    ASSERT_NO_FATAL_FAILURE(TypeInto("password text", "密码", kPassword));
    ASSERT_NO_FATAL_FAILURE(Press("push button", "登录"));
    ASSERT_TRUE(service_.wait_for_log("account 2001 registered")) << service_.log() << Diagnostics();
    ASSERT_TRUE(WaitShown("label", "余额：12.50")) << tree_->Describe() << Diagnostics();
  }

  // Waits until the service's log holds `text` `times` times: a second call
  // must not pass on the first one's lines.
  bool WaitForLog(const std::string& text, int times) {
    return WaitFor([&] {
      const std::string log = service_.log();
      int seen = 0;
      for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size())) ++seen;
      return seen >= times;
    });
  }

  // Dials 600 on the keypad's buttons and waits for the echo to answer.
  void CallTheEchoNumber() {
    for (const char* key : {"6", "0", "0"}) ASSERT_NO_FATAL_FAILURE(Press("push button", key));
    EXPECT_TRUE(WaitShown("label", "600")) << "the dialled number is read out:\n" << tree_->Describe();
    ASSERT_NO_FATAL_FAILURE(Press("push button", "呼叫"));
    ASSERT_TRUE(WaitForLog("call from 2001 to 600 (echo): 200", ++calls_)) << service_.log() << Diagnostics();
  }

  void HangUp() {
    ASSERT_NO_FATAL_FAILURE(Press("push button", "挂断"));
    ASSERT_TRUE(WaitForLog("call of 2001 ended", calls_)) << service_.log() << Diagnostics();
  }

  void StartPhone() {
    phone_ = spawn_process(std::string(TELLARO_BINARY_DIR) + "/app/tellaro", {}, home_.File("phone.out"),
                           home_.File("phone.err"));
    ASSERT_GT(phone_, 0);
  }

  std::string Diagnostics() {
    return "phone: " + ReadFile(home_.File("phone.err")) + "\na11y bus: " + ReadFile(home_.File("a11y.err"));
  }

  tellaro::testing::TempFolder home_;
  std::unique_ptr<ui::testing::XScreen> screen_;
  std::unique_ptr<tellaro::testing::SessionBus> bus_;
  service::testing::ServiceProcess service_;
  std::string data_folder_;
  pid_t launcher_ = -1;
  pid_t phone_ = -1;
  std::unique_ptr<AccessibleTree> tree_;
  int calls_ = 0;  // made by CallTheEchoNumber
};

TEST_F(AccessiblePhone, AScreenReaderListsTheLoginFormLogsInThroughItAndReadsTheBalance) {
  StartPhone();
  // The form: every field, box and button with its role and a name a person would read.
  struct Expected {
    const char* role;
    const char* name;
  };
  const std::vector<Expected> form = {
      {"text", "账号"},     {"password text", "密码"}, {"check box", "记住密码"},
      {"link", "删除信息"}, {"push button", "登录"},   {"push button", "新用户注册"},
  };
  std::unique_ptr<AccessibleTree> tree;
  const bool listed = WaitFor([&] {
    tree = std::make_unique<AccessibleTree>("tellaro");
    for (const Expected& e : form)
      if (!tree->Find(e.role, e.name)) return false;
    return true;
  });
  ASSERT_TRUE(listed) << tree->Describe() << Diagnostics();
  EXPECT_TRUE(tree->Find("frame", "Tellaro")) << tree->Describe();

  AtspiAccessible* account = tree->Find("text", "账号");
  AtspiAccessible* password = tree->Find("password text", "密码");
  AtspiEditableText* account_edit = atspi_accessible_get_editable_text_iface(account);
  AtspiEditableText* password_edit = atspi_accessible_get_editable_text_iface(password);
  ASSERT_TRUE(account_edit && password_edit);
  EXPECT_TRUE(atspi_editable_text_set_text_contents(account_edit, kUser, nullptr));
  EXPECT_TRUE(atspi_editable_text_set_text_contents(password_edit, kPassword, nullptr));
  g_object_unref(account_edit);
  g_object_unref(password_edit);
  EXPECT_EQ(TextOf(account), kUser);
  EXPECT_EQ(TextOf(password), "") << "a password field shows assistive technology no text";

  ASSERT_NO_FATAL_FAILURE(Press("push button", "登录"));
  ASSERT_TRUE(service_.wait_for_log("account 2001 registered")) << service_.log() << Diagnostics();

  // The main panel takes the form's place: the login button is no longer
  // shown and the balance the service reports is read out.
  const bool main_panel = WaitFor([&] {
    tree = std::make_unique<AccessibleTree>("tellaro");
    return !tree->Find("push button", "登录") && tree->Find("label", "余额：12.50");
  });
  EXPECT_TRUE(main_panel) << tree->Describe() << Diagnostics();
  // Controls that show no text of their own are named by the layout.
  const std::vector<Expected> unlabelled = {
      {"combo box", "最近呼叫"},     {"slider", "麦克风音量"},      {"slider", "扬声器音量"},
      {"progress bar", "麦克风电平"}, {"progress bar", "扬声器电平"},
  };
  for (const Expected& e : unlabelled) EXPECT_TRUE(tree->Find(e.role, e.name)) << e.role << " " << e.name;
}

TEST_F(AccessiblePhone, TheKeypadCallsTheEchoNumberSendsADigitHangsUpAndTheRecentCallsShowIt) {
  ASSERT_NO_FATAL_FAILURE(StartAndLogIn());
  ASSERT_NO_FATAL_FAILURE(CallTheEchoNumber());

  // A keypad button in a call sends its digit to the far end.
  ASSERT_NO_FATAL_FAILURE(Press("push button", "5"));
  EXPECT_TRUE(service_.wait_for_log("DTMF digit 5 received")) << service_.log();

  ASSERT_NO_FATAL_FAILURE(HangUp());
  EXPECT_TRUE(WaitShown("list item", [](const std::string& name) { return name.find("600") != std::string::npos; }))
      << "the recent calls hold the call:\n"
      << tree_->Describe();
}

TEST_F(AccessiblePhone, TheQuitQuestionAnsweredNoKeepsThePhoneRunningAndYesEndsIt) {
  ASSERT_NO_FATAL_FAILURE(StartAndLogIn());
  ASSERT_NO_FATAL_FAILURE(Press("push button", "关闭"));
  ASSERT_NO_FATAL_FAILURE(Press("push button", "否(N)"));
  ASSERT_TRUE(WaitFor([&] {
    tree_ = std::make_unique<AccessibleTree>("tellaro");
    return !tree_->Find("push button", "是(Y)");
  })) << "the question stays:\n"
      << tree_->Describe();
  EXPECT_TRUE(process_running(phone_));
  EXPECT_TRUE(WaitShown("label", "余额：12.50")) << tree_->Describe();

  ASSERT_NO_FATAL_FAILURE(Press("push button", "关闭"));
  ASSERT_NO_FATAL_FAILURE(Press("push button", "是(Y)"));
  EXPECT_EQ(wait_process(phone_, 60s), 0) << Diagnostics();
  phone_ = -1;
}

TEST_F(AccessiblePhone, TheHistoryDialogDeletesAnEntryAndClearsTheRestAfterEachQuestionIsAnsweredYes) {
  ASSERT_NO_FATAL_FAILURE(StartAndLogIn());
  for (int call = 0; call < 2; ++call) {
    ASSERT_NO_FATAL_FAILURE(CallTheEchoNumber());
    ASSERT_NO_FATAL_FAILURE(HangUp());
  }

  ASSERT_NO_FATAL_FAILURE(Press("push button", "呼叫历史"));
  ASSERT_TRUE(WaitShown("label", "总计：2")) << tree_->Describe() << Diagnostics();
  EXPECT_TRUE(tree_->Find("list", "呼叫历史")) << tree_->Describe();
  // The first row is open with its buttons.
  ASSERT_NO_FATAL_FAILURE(Press("push button", "删除"));
  ASSERT_NO_FATAL_FAILURE(Press("push button", "是(Y)"));
  ASSERT_TRUE(WaitShown("label", "总计：1")) << tree_->Describe() << Diagnostics();

  ASSERT_NO_FATAL_FAILURE(Press("push button", "清除"));
  ASSERT_NO_FATAL_FAILURE(Press("push button", "是(Y)"));
  EXPECT_TRUE(WaitShown("label", "总计：0")) << tree_->Describe() << Diagnostics();
}

}  // namespace
}  // namespace tellaro::accessible::testing
