/*
 * Drives a phone's main window and a separate service process for tests. StartService or
 * StartServiceAt adds the test account to the service and starts it. StartPhone then resets the
 * account state that lives for the whole process, edits the phone's configuration database,
 * installs the kit backend, resource and message-box hooks, and creates the window; ClosePhone
 * removes them again in reverse order. Tests act through ClickOn, which clicks a control's centre
 * through the backend, and wait through WaitFor, which runs pending backend work and moves the
 * window clock while polling a condition. With StoredAccount::kOnService the service must be
 * started before the phone.
 */
#include "support/phone_with_service.h"

#include <fstream>
#include <sstream>
#include <thread>

#include "app/resource_file.h"
#include "app/startup.h"
#include "tellaro/service_config.h"
#include "ui/kit/resources.h"

namespace tellaro::testing {

using ::testing::AssertionFailure;
using ::testing::AssertionResult;
using ::testing::AssertionSuccess;

// Puts the registrar port first. For example, {"--x"} becomes {"--port", "<kRegistrarPort>",
// "--x"}.
std::vector<std::string> OnRegistrarPort(const std::vector<std::string>& more) {
  std::vector<std::string> arguments{"--port", std::to_string(service::kRegistrarPort)};
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

// ClosePhone does nothing on a second call, because it resets window_ and installed_. A test's own
// TearDown may therefore close the phone first.
PhoneWithService::~PhoneWithService() { ClosePhone(); }

AssertionResult PhoneWithService::StartService(const std::vector<std::string>& arguments, bool challenge_balance) {
  if (const int status = service_.add_account(kUser, kPassword, kBalance, challenge_balance); status != 0) {
    return AssertionFailure() << "add-account ended with " << status;
  }
  if (!service_.start(arguments)) return AssertionFailure() << "the service did not start\n" << service_.log();
  return AssertionSuccess();
}

// Binds the service to place.address inside place.network. The address is remembered for the
// account row that kOnService writes.
AssertionResult PhoneWithService::StartServiceAt(const ServicePlace& place, const std::vector<std::string>& arguments) {
  if (const int status = service_.add_account(kUser, kPassword, kBalance, false); status != 0) {
    return AssertionFailure() << "add-account ended with " << status;
  }
  std::vector<std::string> all{"--bind", place.address, "--allow-non-loopback"};
  all.insert(all.end(), arguments.begin(), arguments.end());
  if (!service_.start(all, place.network)) return AssertionFailure() << "the service did not start\n" << service_.log();
  service_address_ = place.address;
  return AssertionSuccess();
}

AssertionResult PhoneWithService::PrepareDataFolder(const PhoneSetup& setup) {
  StartupFolders folders;
  folders.program_folder = "/usr/bin/";
  folders.data_folder = home_.path();
  PrepareDataFiles(folders);
  ConfigDatabase db;
  if (!db.Open(ConfigDbPath(home_.path()))) return AssertionFailure() << "the database does not open";
  // Private ports, so that the phone meets no other phone.
  sip_port_ = UnusedUdpPort();
  // The media ports start at the first of kPhoneMediaPorts unused UDP ports. The recording path
  // points into the test's own folder.
  if (!db.Exec("update system set log_level=4, local_sip_port=?, local_rtp_port_start=?, rcd_path=?",
               {std::to_string(sip_port_), std::to_string(UnusedUdpPorts(kPhoneMediaPorts)), home_.path()})) {
    return AssertionFailure() << "the settings row was not updated";
  }
  switch (setup.stored_account) {
    // Leaves the account rows as PrepareDataFiles wrote them.
    case StoredAccount::kTemplate:
      break;
    case StoredAccount::kRemembered:
      if (!db.Exec("update account set reg_user=?, reg_pwd=?", {std::string(kUser), std::string(kPassword)})) {
        return AssertionFailure() << "the account row was not updated";
      }
      break;
    case StoredAccount::kOnService:
      // This case needs the service's port, so StartService or StartServiceAt has to have run
      // first.
      if (service_.port() == 0) return AssertionFailure() << "start the service first";
      // Replaces every account row with a single enabled default account that points at
      // service_address_:port.
      if (!db.Exec("delete from account") ||
          !db.Exec("insert into account(reg_srv,reg_user,reg_pwd,reg_timeout,is_enable,is_default) "
                   "values(?, ?, ?, '100', '1', '1')",
                   {service_address_ + ":" + std::to_string(service_.port()), std::string(kUser), std::string(kPassword)})) {
        return AssertionFailure() << "the account row was not stored";
      }
      break;
  }
  // Extra SQL runs after the account step, so it can override anything written above.
  for (const std::string& sql : setup.settings_sql) {
    if (!db.Exec(sql)) return AssertionFailure() << "failed: " << sql;
  }
  PrepareDatabase(db);
  return AssertionSuccess();
}

AssertionResult PhoneWithService::StartPhone(const PhoneSetup& setup) {
  // The account record and the current account live for the whole process.
  Account().Clear();
  Account().acc_id = 0;  // as a fresh process has it
  CurrentAccount() = -1;

  if (AssertionResult prepared = PrepareDataFolder(setup); !prepared) return prepared;

  kit::SetBackend(&backend_);
  kit::SetResourceFolder(home_.path());
  kit::SetResourceArchive(kSkinArchiveName);
  platform::SetMessageBoxService(&desktop_.message_box);
  // Set only after every hook is installed, so that ClosePhone removes them only when StartPhone
  // got this far.
  installed_ = true;

  ui::MainWindowContext context;
  context.desktop = &services_;
  context.data_folder = home_.path();
  // The window asks to exit through this callback. It records the code instead of ending the test
  // process.
  context.exit_process = [this](int code) { exit_code_ = code; };
  context.use_sound_hardware = setup.use_sound_hardware;
  context.local_address = setup.local_address;
  context.make_sound_device = setup.make_sound_device;
  Customize(context);
  window_ = new ui::CMainDlgWnd(std::move(context));
  if (!window_->Create(nullptr, "Tellaro", ui::kMainWindowStyle, 0, 0, 0, ui::CMainDlgWnd::kWidth,
                       ui::CMainDlgWnd::kHeight)) {
    // On failure window_ is cleared, so ClosePhone does not touch a window that does not exist.
    window_ = nullptr;
    return AssertionFailure() << "the main window was not created";
  }
  window_->CenterWindow();
  window_->ShowWindow(true);
  return AssertionSuccess();
}

void PhoneWithService::ClosePhone() {
  // A Yes is queued before ConfirmAndQuit so that its confirmation box is answered without a
  // person.
  if (window_ && !backend_.QuitRequested()) {
    desktop_.message_box.QueueAnswer(platform::kIdYes);
    window_->ConfirmAndQuit();
  }
  // The window deletes itself once it is gone.
  if (window_) window_->Close();
  window_ = nullptr;
  if (!installed_) return;
  // Work still pending runs while the backend and hooks are still installed. After that the hooks
  // are removed in the reverse order of StartPhone.
  backend_.RunPending();
  platform::SetMessageBoxService(nullptr);
  kit::SetResourceArchive("");
  kit::SetResourceFolder("");
  kit::SetBackend(nullptr);
  installed_ = false;
}

AssertionResult PhoneWithService::RegisterStoredAccount() {
  // The start-up timer loads the account one second after start.
  AdvanceWindowClock(1000);
  if (Account().reg_user != kUser) return AssertionFailure() << "the stored account was not loaded";
  // The account must not be online before the watchdog's 60-second step below. That shows it is
  // the watchdog that registers it.
  if (Online()) return AssertionFailure() << "online before the watchdog's tick";
  AdvanceWindowClock(60000);
  if (!WaitFor([&] { return Online(); })) return AssertionFailure() << "not online\n" << Diagnostics();
  // The next status tick puts the dial pad in place of the login panel.
  if (!WaitFor([&] { return Control("main_panel")->IsVisible(); })) {
    return AssertionFailure() << "no main panel\n" << Diagnostics();
  }
  return AssertionSuccess();
}

AssertionResult PhoneWithService::LogIn() {
  // The remembered user must appear in the login form before the test submits it.
  if (!WaitFor([&] { return Text("login_uname") == kUser; })) {
    return AssertionFailure() << "the login form shows no remembered account";
  }
  if (AssertionResult clicked = ClickOn("login_submit"); !clicked) return clicked;
  if (!WaitFor([&] { return Visible("main_panel"); })) {
    return AssertionFailure() << "no main panel\n" << Text("login_status") << "\n" << service_.log();
  }
  if (!Online()) return AssertionFailure() << "the main panel shows, but the account is offline";
  return AssertionSuccess();
}

AssertionResult PhoneWithService::Dial(std::string_view number) {
  for (const char digit : number) {
    // Each digit clicks its own button, so "2001" clicks btn_num_2, btn_num_0, btn_num_0 and
    // btn_num_1.
    if (AssertionResult clicked = ClickOn(std::string("btn_num_") + digit); !clicked) return clicked;
  }
  if (Text("edit_dialnum") != number) return AssertionFailure() << "the dial display shows " << Text("edit_dialnum");
  return ClickOn("btn_dial");
}

AssertionResult PhoneWithService::CallAndWaitUntilConnected(std::string_view number) {
  // Unlike Dial, the digits here are typed as key presses to the window.
  for (const char digit : number) backend_.KeyPress(*window_, static_cast<kit::UINT>(digit));
  if (Text("edit_dialnum") != number) return AssertionFailure() << "the dial display shows " << Text("edit_dialnum");
  if (AssertionResult clicked = ClickOn("btn_dial"); !clicked) return clicked;
  // The call counts as connected once the engine reports at least one second of call time.
  if (!WaitFor([&] { return window_->engine()->CurrentCallSeconds() >= 1; })) {
    return AssertionFailure() << "not connected\n" << Text("stat_callout") << "\n" << service_.log();
  }
  return AssertionSuccess();
}

AssertionResult PhoneWithService::HangUpAndWaitUntilFree() {
  if (AssertionResult clicked = ClickOn("btn_hang"); !clicked) return clicked;
  // A clock step of 0 leaves the window clock still while waiting up to 60 s in real time.
  if (!WaitFor([&] { return !LineBusy(); }, 60s, 0)) return AssertionFailure() << "busy: " << Text("stat_callout");
  return AssertionSuccess();
}

bool PhoneWithService::WaitForSoundToSpeaker() {
  // Succeeds once the engine's transmit level rises above zero.
  return WaitFor([&] { return window_->engine()->SoundLevels().tx > 0; }, 30s, 0);
}

AssertionResult PhoneWithService::ClickOn(kit::CWindowWnd& window, kit::CControlManagerUI& manager,
                                          kit::CControlUI* control) {
  if (control == nullptr) return AssertionFailure() << "no such control";
  // Nothing paints a headless window, so lay it out before aiming at a control.
  manager.UpdateLayout();
  const kit::Rect pos = control->GetPos();
  // A control with no width is hidden or not laid out, so a click would miss it.
  if (pos.Width() <= 0) return AssertionFailure() << control->GetName() << " is not shown";
  // Clicks the centre, so left 10 and right 50 give x = 30.
  backend_.Click(window, {(pos.left + pos.right) / 2, (pos.top + pos.bottom) / 2});
  return AssertionSuccess();
}

AssertionResult PhoneWithService::ClickOn(std::string_view name) {
  kit::CControlUI* control = Control(name);
  if (control == nullptr) return AssertionFailure() << "no control " << name;
  return ClickOn(*window_, window_->manager(), control);
}

bool PhoneWithService::WaitFor(const std::function<bool()>& done, std::chrono::seconds limit) {
  // Uses the fixture's clock step, which is 50 ms per round in PhoneAndService.
  return WaitFor(done, limit, wait_clock_step_ms_);
}

bool PhoneWithService::WaitFor(const std::function<bool()>& done, std::chrono::seconds limit, int clock_step_ms,
                               std::chrono::milliseconds pause) {
  const auto start = std::chrono::steady_clock::now();
  auto last = start;
  while (std::chrono::steady_clock::now() - start < limit) {
    // Pending backend work runs before each check, so the condition sees its effects.
    backend_.RunPending();
    if (done()) return true;
    if (pause.count() > 0) {
      std::this_thread::sleep_for(pause);
    } else {
      std::this_thread::yield();
    }
    const auto now = std::chrono::steady_clock::now();
    // kClockFollowsRealTime advances the window clock by the real time since the last round, for
    // example 12 ms. A positive step advances it by that fixed amount each round. Any other value
    // leaves the clock where it is.
    if (clock_step_ms == kClockFollowsRealTime) {
      backend_.AdvanceTime(
          static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count()));
    } else if (clock_step_ms > 0) {
      backend_.AdvanceTime(static_cast<std::uint64_t>(clock_step_ms));
    }
    last = now;
  }
  // One last run and check after the limit, so that work finished in the final round still counts.
  backend_.RunPending();
  return done();
}

void PhoneWithService::AdvanceWindowClock(std::uint64_t ms) {
  // Pending work runs both before and after the jump, so timers that fall due are handled at once.
  backend_.RunPending();
  backend_.AdvanceTime(ms);
  backend_.RunPending();
}

kit::CControlUI* PhoneWithService::Control(std::string_view name) { return window_->manager().FindControl(name); }

bool PhoneWithService::Visible(std::string_view name) {
  kit::CControlUI* control = Control(name);
  return control && control->IsVisible();
}

std::vector<HistoryRow> PhoneWithService::History() {
  std::vector<HistoryRow> rows;
  // Rows are ordered by id, so back() is the most recent call.
  ConfigDb().Query("select * from history order by id", {}, [&](const SqlRow& row) {
    rows.push_back({row.TextOr("number"), static_cast<int>(row.Number("type")),
                    static_cast<int>(row.Number("answered")), static_cast<int>(row.Number("length"))});
  });
  return rows;
}

bool PhoneWithService::WaitForLastCallLength() {
  return WaitFor(
      [&] {
        const auto rows = History();
        return !rows.empty() && rows.back().length > 0;
      },
      30s, 0);
}

std::size_t PhoneWithService::ServiceLogCount(std::string_view text) const {
  const std::string log = service_.log();
  std::size_t count = 0;
  // The search resumes after each match, so matches never overlap: "aa" occurs twice in "aaaa".
  for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size())) ++count;
  return count;
}

std::string PhoneWithService::PhoneLog() const {
  std::ifstream in(home_.File("quarvox_log.dat"));
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool PhoneWithService::Online() const { return Account().Online(); }

std::string PhoneWithService::Diagnostics() {
  // Gathers the status texts, the account status and the service log for failure messages.
  return "login_status: " + Text("login_status") + "\nstat_callout: " + Text("stat_callout") +
         "\nstat_callin: " + Text("stat_callin") + "\naccount status: " + Account().GetStatus().text +
         "\nservice log:\n" + service_.log();
}

}  // namespace tellaro::testing
