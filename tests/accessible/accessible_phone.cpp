/*
 * Brings up a private X screen, session bus, accessibility bus and registrar service for each
 * test, then drives the spawned phone only through AT-SPI snapshots of its objects. SetUp must
 * finish before any helper runs: it adds the account to the service, prepares the phone's data
 * folder, starts the bus launcher and waits for the registry. The helpers share tree_, which each
 * poll replaces, so an object they return is held by tree_ only until the next snapshot. calls_
 * counts echo calls so that WaitForLog can demand one more matching log line per call, and
 * TearDown stops the phone, then the launcher.
 */
#include "tests/accessible/accessible_phone.h"

#include <gio/gio.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include "store/config_db.h"
#include "support/read_file.h"
#include "tellaro/service_config.h"
#include "tests/service/child_process.h"
#include "tests/ui/phone_environment.h"

namespace tellaro::accessible::testing {

using namespace std::chrono_literals;
using service::testing::process_running;
using service::testing::spawn_phone;
using service::testing::spawn_process;
using service::testing::wait_process;
using tellaro::testing::ReadFile;

// Checks `done` every 100 ms until the deadline, then asks once more, so a condition that comes
// true during the last sleep still counts; with a zero limit it is asked exactly once.
bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(100ms);
  }
  return done();
}

void AccessiblePhone::SetUp() {
  if (!ui::testing::XScreen::ServerInstalled()) GTEST_SKIP() << "Xvfb is not installed: this test needs an X server";
  screen_ = std::make_unique<ui::testing::XScreen>();
  ASSERT_TRUE(screen_->Running());
  bus_ = std::make_unique<tellaro::testing::SessionBus>();
  ASSERT_FALSE(bus_->address().empty());

  // The balance "12.5" given here is what StartAndLogIn later expects to see read out as
  // "余额：12.50".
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
  // Owner-only access, as the XDG base directory rules expect of XDG_RUNTIME_DIR.
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  launcher_ =
      spawn_process(AT_SPI_BUS_LAUNCHER, {"--launch-immediately"}, home_.File("a11y.out"), home_.File("a11y.err"));
  ASSERT_GT(launcher_, 0);
  // A question for the accessibility bus before the launcher owns its name
  // would have the session bus start a second launcher, whose bus the phone
  // may then join instead of the one the test listens on.
  ASSERT_TRUE(WaitFor([&] { return bus_->NameOwned("org.a11y.Bus"); })) << ReadFile(home_.File("a11y.err"));
  // LeakSanitizer in spawned programs reads this suppression file through LSAN_OPTIONS, so leaks
  // reported inside libfontconfig are not counted.
  const std::string suppressions = home_.File("lsan.supp");
  std::ofstream(suppressions) << "leak:libfontconfig.so\n";
  setenv("LSAN_OPTIONS", ("suppressions=" + suppressions).c_str(), 1);
  ASSERT_EQ(atspi_init(), 0);
  // A program that asks to be embedded before the registry answers is never
  // listed: wait until the registry speaks before any phone starts.
  ASSERT_TRUE(WaitFor([] {
    // An error from a child-count query on the desktop means the registry is not answering yet;
    // the error is freed and the poll tries again.
    AtspiAccessible* desktop = atspi_get_desktop(0);
    GError* error = nullptr;
    atspi_accessible_get_child_count(desktop, &error);
    g_object_unref(desktop);
    if (!error) return true;
    g_error_free(error);
    return false;
  })) << ReadFile(home_.File("a11y.err"));
}

void AccessiblePhone::TearDown() {
  // The phone is stopped before the launcher. A pid of -1, which a test sets once the phone has
  // exited, is skipped, and each process is reaped for up to 30 s.
  for (pid_t pid : {phone_, launcher_}) {
    if (pid > 0 && process_running(pid)) {
      kill(pid, SIGTERM);
      wait_process(pid, 30s);
    }
  }
}

AtspiAccessible* AccessiblePhone::WaitShown(const std::string& role,
                                            const std::function<bool(const std::string&)>& fits) {
  AtspiAccessible* found = nullptr;
  // Each poll takes a fresh snapshot into tree_, so after a timeout tree_ still holds the last
  // snapshot for Describe; the WaitFor result is ignored, and found stays null on timeout.
  WaitFor([&] {
    tree_ = std::make_unique<AccessibleTree>("tellaro");
    found = tree_->FindIf(role, fits);
    return found != nullptr;
  });
  return found;
}

AtspiAccessible* AccessiblePhone::WaitShown(const std::string& role, const std::string& name) {
  return WaitShown(role, [&name](const std::string& shown) { return shown == name; });
}

void AccessiblePhone::Press(const std::string& role, const std::string& name) {
  AtspiAccessible* object = WaitShown(role, name);
  ASSERT_TRUE(object) << role << " '" << name << "' never showed:\n" << tree_->Describe() << Diagnostics();
  AtspiAction* action = atspi_accessible_get_action_iface(object);
  ASSERT_TRUE(action) << name;
  // Action 0 is the object's first action; a false result is only a non-fatal failure, so the test
  // goes on.
  EXPECT_TRUE(atspi_action_do_action(action, 0, nullptr)) << name;
  g_object_unref(action);
}

void AccessiblePhone::TypeInto(const std::string& role, const std::string& name, const std::string& text) {
  AtspiAccessible* field = WaitShown(role, name);
  ASSERT_TRUE(field) << name << " never showed:\n" << tree_->Describe() << Diagnostics();
  AtspiEditableText* edit = atspi_accessible_get_editable_text_iface(field);
  ASSERT_TRUE(edit) << name << " takes no text";
  // Replaces the whole contents at once rather than typing keys.
  EXPECT_TRUE(atspi_editable_text_set_text_contents(edit, text.c_str(), nullptr));
  g_object_unref(edit);
}

void AccessiblePhone::StoreTheAccount() {
  ConfigDatabase db;
  ASSERT_TRUE(db.Open(ConfigDbPath(data_folder_)));
  // Every row of the account table gets the service's user and password; this must happen before
  // the phone starts and reads the database.
  ASSERT_TRUE(db.Exec("update account set reg_user=?, reg_pwd=?", {std::string(kUser), std::string(kPassword)}));
}

void AccessiblePhone::WaitForTheStoredAccount() {
  ASSERT_TRUE(WaitFor([&] {
    tree_ = std::make_unique<AccessibleTree>("tellaro");
    // Waiting until the field shows the stored user keeps the phone's own fill from overwriting
    // what TypeInto sets afterwards.
    AtspiAccessible* account = tree_->Find("text", "账号");
    return account && TextOf(account) == kUser;
  })) << tree_->Describe() << Diagnostics();
}

void AccessiblePhone::StartAndLogIn() {
  ASSERT_NO_FATAL_FAILURE(StoreTheAccount());
  StartPhone();
  ASSERT_NO_FATAL_FAILURE(WaitForTheStoredAccount());
  ASSERT_NO_FATAL_FAILURE(TypeInto("text", "账号", kUser));
  ASSERT_NO_FATAL_FAILURE(TypeInto("password text", "密码", kPassword));
  ASSERT_NO_FATAL_FAILURE(Press("push button", "登录"));
  // The registration line in the service log comes first; the balance label then confirms that the
  // main panel replaced the form.
  ASSERT_TRUE(service_.wait_for_log("account 2001 registered")) << service_.log() << Diagnostics();
  ASSERT_TRUE(WaitShown("label", "余额：12.50")) << tree_->Describe() << Diagnostics();
}

bool AccessiblePhone::WaitForLog(const std::string& text, int times) {
  return WaitFor([&] {
    const std::string log = service_.log();
    int seen = 0;
    // Counts occurrences that do not overlap, since each search resumes after the previous match;
    // for example, "aa" in "aaa" counts once.
    for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size())) ++seen;
    return seen >= times;
  });
}

void AccessiblePhone::CallTheEchoNumber() {
  for (const char* key : {"6", "0", "0"}) ASSERT_NO_FATAL_FAILURE(Press("push button", key));
  EXPECT_TRUE(WaitShown("label", "600")) << "the dialled number is read out:\n" << tree_->Describe();
  ASSERT_NO_FATAL_FAILURE(Press("push button", "呼叫"));
  // calls_ is raised before the wait, so a second call needs two matching lines and cannot pass on
  // the first call's line.
  ASSERT_TRUE(WaitForLog("call from 2001 to 600 (echo): 200", ++calls_)) << service_.log() << Diagnostics();
}

void AccessiblePhone::HangUp() {
  ASSERT_NO_FATAL_FAILURE(Press("push button", "挂断"));
  // calls_ is not raised here: the count of ended lines must reach the number of calls made so
  // far.
  ASSERT_TRUE(WaitForLog("call of 2001 ended", calls_)) << service_.log() << Diagnostics();
}

void AccessiblePhone::StartPhone(const std::vector<std::string>& arguments) {
  phone_ = spawn_phone(std::string(TELLARO_BINARY_DIR) + "/app/tellaro", arguments, home_.File("phone.out"),
                       home_.File("phone.err"));
  ASSERT_GT(phone_, 0);
}

std::string AccessiblePhone::Diagnostics() {
  // Both stderr files are appended to failure messages, whatever their size.
  return "phone: " + ReadFile(home_.File("phone.err")) + "\na11y bus: " + ReadFile(home_.File("a11y.err"));
}

}  // namespace tellaro::accessible::testing
