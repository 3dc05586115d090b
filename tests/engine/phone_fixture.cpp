/*
 * Runs the real main window headless against the test service: StartPhone resets the process-wide
 * account record, seeds the data folder's database with private ports and an optional account,
 * then opens the window. Tests drive it by clicking controls at their laid-out centres and move
 * the backend's clock either at once or in step with real time while polling a condition.
 * StartService must come before StartPhone when an account is stored, and StartPhone before any
 * window helper. TearDown answers the quit confirmation, closes the window and clears the global
 * backend and message box service.
 */
#include "phone_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "app/account_row.h"
#include "app/resource_file.h"
#include "app/startup.h"
#include "app/system_settings.h"
#include "ui/kit/resources.h"

namespace tellaro::engine_test {

// Binds port 0 on loopback so the kernel picks a port, reads the chosen number back and closes the
// socket; returns 0 if socket, bind or getsockname fails.
std::uint16_t FreeUdpPort() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  std::uint16_t port = 0;
  if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  if (fd >= 0) ::close(fd);
  return port;
}

// A queued "yes" answers the confirmation that ConfirmAndQuit shows, unless the engine has already
// asked to quit.
void PhoneTest::TearDown() {
  if (window_ && !backend_.QuitRequested()) {
    desktop_.message_box.QueueAnswer(platform::kIdYes);
    window_->ConfirmAndQuit();
  }
  // The window deletes itself once it is gone.
  if (window_) window_->Close();
  // Pending work, including the window's own deletion, runs before the global backend and message
  // box service are cleared.
  backend_.RunPending();
  platform::SetMessageBoxService(nullptr);
  kit::SetBackend(nullptr);
}

void PhoneTest::StartService(const std::vector<std::string>& arguments, bool challenge_balance) {
  // The account is added before start, so the service knows it from the first REGISTER; a failed
  // start prints the service log.
  ASSERT_EQ(service_.add_account(kUser, kPassword, kBalance, challenge_balance), 0);
  ASSERT_TRUE(service_.start(arguments)) << service_.log();
}

void PhoneTest::StartPhone(const PhoneSetup& setup) {
  // The account record and the current account live for the whole process.
  AccountRow& row = Account();
  // Account() and CurrentAccount() outlive each test, so every field is reset so that one test's
  // login does not leak into the next.
  row.acc_id = 0;
  row.reg_srv.clear();
  row.reg_user.clear();
  row.auth_user.clear();
  row.reg_pwd.clear();
  row.reg_timeout.clear();
  row.is_enable = false;
  row.is_default = false;
  row.SetStatus(false, "");
  CurrentAccount() = -1;

  StartupFolders folders;
  folders.program_folder = "/usr/bin/";
  folders.data_folder = home_.path();
  PrepareDataFiles(folders);
  {
    ConfigDatabase db;
    ASSERT_TRUE(db.Open(ConfigDbPath(home_.path())));
    // Private ports, so that the test meets no other phone.
    sip_port_ = FreeUdpPort();
    ASSERT_TRUE(db.Exec("update system set log_level=4, local_sip_port=?, local_rtp_port_start=?",
                        {std::to_string(sip_port_), std::to_string(FreeUdpPort() & ~1)}));
    if (setup.stored_account) {
      // The stored account points at the service's port, so the service must already be running.
      ASSERT_NE(service_.port(), 0) << "start the service first";
      ASSERT_TRUE(db.Exec("delete from account"));
      // Values are bound as parameters, so the quote in kPassword needs no escaping.
      ASSERT_TRUE(db.Exec("insert into account(reg_srv,reg_user,reg_pwd,reg_timeout,is_enable,is_default) "
                          "values(?, ?, ?, '100', '1', '1')",
                          {"127.0.0.1:" + std::to_string(service_.port()), std::string(kUser),
                           std::string(kPassword)}));
    }
    // Runs after the defaults above, so a test's SQL can override them; a failing statement is
    // printed.
    for (const std::string& sql : setup.settings_sql) ASSERT_TRUE(db.Exec(sql)) << sql;
  }

  kit::SetBackend(&backend_);
  kit::SetResourceFolder(home_.path());
  kit::SetResourceArchive(kSkinArchiveName);
  platform::SetMessageBoxService(&desktop_.message_box);

  ui::MainWindowContext context;
  context.desktop = &services_;
  context.data_folder = home_.path();
  // A fatal start-up exit only records its code, so the test process keeps running.
  context.exit_process = [this](int code) { exit_code_ = code; };
  context.use_sound_hardware = false;
  context.local_address = "127.0.0.1";
  context.make_sound_device = setup.make_sound_device;
  window_ = new ui::CMainDlgWnd(std::move(context));
  ASSERT_TRUE(window_->Create(nullptr, "Tellaro", ui::kMainWindowStyle, 0, 0, 0, ui::CMainDlgWnd::kWidth,
                              ui::CMainDlgWnd::kHeight));
  window_->ShowWindow(true);
}

void PhoneTest::RegisterStoredAccount() {
  // The start-up timer loads the account one second after start.
  AdvanceWindowClock(1000);
  ASSERT_EQ(Account().reg_user, kUser);
  ASSERT_FALSE(Online());
  // A one-minute jump fires the watchdog's tick, which registers the stored account.
  AdvanceWindowClock(60000);
  ASSERT_TRUE(WaitFor([&] { return Online(); })) << Diagnostics();
  // The next status tick puts the dial pad in place of the login panel.
  ASSERT_TRUE(WaitFor([&] { return Control("main_panel")->IsVisible(); })) << Diagnostics();
}

void PhoneTest::Dial(std::string_view number) {
  for (const char digit : number) ClickOn(std::string("btn_num_") + digit);
  // Checked before dialling, so a click that missed a key fails here.
  ASSERT_EQ(Text("edit_dialnum"), number);
  ClickOn("btn_dial");
}

void PhoneTest::ClickOn(std::string_view name) {
  kit::CControlUI* control = Control(name);
  ASSERT_NE(control, nullptr) << name;
  // Nothing paints a headless window, so lay it out before aiming at a control.
  window_->manager().UpdateLayout();
  const kit::Rect pos = control->GetPos();
  // Clicks the control's centre, e.g. left 10, right 50, top 0, bottom 20 gives (30, 10).
  backend_.Click(*window_, {(pos.left + pos.right) / 2, (pos.top + pos.bottom) / 2});
}

// Each turn runs pending work, checks done, sleeps 10 ms, then advances the backend clock by the
// real time since the last turn, so window timers fire about when they would live; a final run and
// check after the limit still counts a condition met in the last interval.
bool PhoneTest::WaitFor(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto start = std::chrono::steady_clock::now();
  auto last = start;
  while (std::chrono::steady_clock::now() - start < limit) {
    backend_.RunPending();
    if (done()) return true;
    std::this_thread::sleep_for(10ms);
    const auto now = std::chrono::steady_clock::now();
    backend_.AdvanceTime(static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count()));
    last = now;
  }
  backend_.RunPending();
  return done();
}

void PhoneTest::AdvanceWindowClock(std::uint64_t ms) {
  backend_.RunPending();
  backend_.AdvanceTime(ms);
  backend_.RunPending();
}

kit::CControlUI* PhoneTest::Control(std::string_view name) { return window_->manager().FindControl(name); }

std::vector<HistoryRow> PhoneTest::History() {
  std::vector<HistoryRow> rows;
  ConfigDb().Query("select * from history order by id", {}, [&](const SqlRow& row) {
    rows.push_back({row.TextOr("number"), static_cast<int>(row.Number("type")),
                    static_cast<int>(row.Number("answered")), static_cast<int>(row.Number("length"))});
  });
  return rows;
}

std::size_t PhoneTest::ServiceLogCount(std::string_view text) const {
  const std::string log = service_.log();
  std::size_t count = 0;
  // Searching resumes after each match, so matches never overlap: "aa" in "aaa" counts once.
  for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size())) ++count;
  return count;
}

std::string PhoneTest::PhoneLog() const {
  std::ifstream in(home_.File("quarvox_log.dat"));
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool PhoneTest::Online() const { return Account().Online(); }

// Gathers the status labels, the account status and the whole service log for assertion messages.
std::string PhoneTest::Diagnostics() {
  return "login_status: " + Text("login_status") + "\nstat_callout: " + Text("stat_callout") +
         "\nstat_callin: " + Text("stat_callin") + "\naccount status: " + Account().GetStatus().text +
         "\nservice log:\n" + service_.log();
}

}  // namespace tellaro::engine_test
