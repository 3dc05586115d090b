/*
 * Sets up a phone test against a local test service. SetUp adds one account to the service and
 * starts it, builds the data folder from its template and writes private ports and that account
 * into the database, then creates a headless main window over the scripted backend and message
 * box. Tests drive the window through ClickOn, key presses and WaitFor. WaitFor moves time forward
 * only by running the backend's pending work and, if asked, stepping its clock. TearDown confirms
 * a quit unless a test already asked for one, then closes the window and clears the global backend
 * and message box service.
 */
#include "faults/phone_and_service.h"

#include <unistd.h>

#include <thread>

#include "app/account_row.h"
#include "app/config_db.h"
#include "app/resource_file.h"
#include "app/startup.h"
#include "tellaro/service_config.h"
#include "ui/kit/resources.h"

namespace tellaro::faults {

using namespace std::chrono_literals;

void PhoneAndService::SetUp() {
  ASSERT_EQ(service_.add_account(kUser, kPassword, "12.5"), 0);
  ASSERT_TRUE(StartService(service_arguments_));

  StartupFolders folders;
  folders.program_folder = "/usr/bin/";
  folders.data_folder = home_.path();
  PrepareDataFiles(folders);
  ConfigDatabase db;
  ASSERT_TRUE(db.Open(ConfigDbPath(home_.path())));
  // Private ports, so that the test does not meet another phone.
  const int base = 23000 + static_cast<int>(getpid() % 2000) * 4;
  ASSERT_TRUE(db.Exec("update system set local_sip_port=?, local_rtp_port_start=?, rcd_path=?",
                      {std::to_string(base), std::to_string(base + 2), home_.path()}));
  ASSERT_TRUE(db.Exec("update account set reg_user=?, reg_pwd=?", {std::string(kUser), std::string(kPassword)}));
  db.Close();

  kit::SetBackend(&backend_);
  kit::SetResourceFolder(home_.path());
  kit::SetResourceArchive(kSkinArchiveName);
  platform::SetMessageBoxService(&desktop_.message_box);

  ui::MainWindowContext context;
  context.desktop = &services_;
  context.data_folder = home_.path();
  // An exit request fails the test instead of ending the test binary.
  context.exit_process = [](int code) { FAIL() << "the phone wanted to exit with " << code; };
  context.use_sound_hardware = false;
  context.make_sound_device = make_sound_device_;
  context.local_address = "127.0.0.1";
  window_ = new ui::CMainDlgWnd(std::move(context));
  ASSERT_TRUE(window_->Create(nullptr, "Tellaro", ui::kMainWindowStyle, 0, 0, 0, ui::CMainDlgWnd::kWidth,
                              ui::CMainDlgWnd::kHeight));
  window_->ShowWindow(true);
}

void PhoneAndService::TearDown() {
  // The queued Yes answers the quit confirmation. Tests that already quit skip this so no stray
  // answer is left queued.
  if (window_ && !backend_.QuitRequested()) {
    desktop_.message_box.QueueAnswer(platform::kIdYes);
    window_->ConfirmAndQuit();
  }
  // The window deletes itself once it is gone.
  if (window_) window_->Close();
  // Running pending work after Close lets the window finish closing while the backend is still
  // installed.
  backend_.RunPending();
  platform::SetMessageBoxService(nullptr);
  kit::SetBackend(nullptr);
}

bool PhoneAndService::StartService(const std::vector<std::string>& extra_arguments) {
  std::vector<std::string> arguments{"--port", std::to_string(service::kRegistrarPort)};
  arguments.insert(arguments.end(), extra_arguments.begin(), extra_arguments.end());
  return service_.start(arguments);
}

// Polls every 10 ms of real time until `limit` passes. Each round runs the backend's pending work
// before checking `done`, so the check sees its effects. A positive `clock_step_ms` then advances
// the backend clock; 0 leaves it still. `done` is not checked again after the deadline.
bool PhoneAndService::WaitFor(const std::function<bool()>& done, std::chrono::seconds limit, int clock_step_ms) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    backend_.RunPending();
    if (done()) return true;
    if (clock_step_ms > 0) backend_.AdvanceTime(clock_step_ms);
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

kit::CControlUI* PhoneAndService::Control(std::string_view name) { return window_->manager().FindControl(name); }

// Aims at the centre of the control's rectangle with integer division: left 10, right 50, top 20,
// bottom 40 gives (30, 30).
void PhoneAndService::ClickOn(std::string_view name) {
  kit::CControlUI* control = Control(name);
  ASSERT_NE(control, nullptr) << name;
  // Nothing paints a headless window, so lay it out before aiming at a control.
  window_->manager().UpdateLayout();
  const kit::Rect pos = control->GetPos();
  backend_.Click(*window_, {(pos.left + pos.right) / 2, (pos.top + pos.bottom) / 2});
}

void PhoneAndService::LogIn() {
  ASSERT_TRUE(WaitFor([&] { return window_->GetText("login_uname") == kUser; }));
  ClickOn("login_submit");
  ASSERT_TRUE(WaitFor([&] { return Control("main_panel")->IsVisible(); }))
      << window_->GetText("login_status") << "\n" << service_.log();
  ASSERT_TRUE(Account().Online());
}

void PhoneAndService::CallAndWaitUntilConnected(std::string_view number) {
  // Each character is sent as a key press with its own code. The check on the dial field then
  // catches any key the window dropped.
  for (const char digit : number) backend_.KeyPress(*window_, static_cast<kit::UINT>(digit));
  ASSERT_EQ(window_->GetText("edit_dialnum"), number);
  ClickOn("btn_dial");
  // A call counts as connected once the engine reports at least one second of call time.
  ASSERT_TRUE(WaitFor([&] { return window_->engine()->CurrentCallSeconds() >= 1; }))
      << window_->GetText("stat_callout") << "\n" << service_.log();
}

bool PhoneAndService::LineBusy() { return window_->engine()->CurrentLineBusy(); }

void PhoneAndService::HangUpAndWaitUntilFree() {
  ClickOn("btn_hang");
  ASSERT_TRUE(WaitFor([&] { return !LineBusy(); }, 60s, 0)) << window_->GetText("stat_callout");
}

bool PhoneAndService::WaitForSoundToSpeaker() {
  // Any non-zero tx level counts, such as the busy tone after a hang-up.
  return WaitFor([&] { return window_->engine()->SoundLevels().tx > 0; }, 30s, 0);
}

std::vector<HistoryRow> PhoneAndService::History() {
  std::vector<HistoryRow> rows;
  ConfigDb().Query("select * from history order by id", {}, [&](const SqlRow& row) {
    // Fields go into HistoryRow in this order: number, type, answered, length. The query returns
    // rows in id order.
    rows.push_back({row.TextOr("number"), static_cast<int>(row.Number("type")),
                    static_cast<int>(row.Number("answered")), static_cast<int>(row.Number("length"))});
  });
  return rows;
}

}  // namespace tellaro::faults
