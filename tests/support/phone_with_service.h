// A whole phone against the test service: tellaro-service as a child process
// on loopback, and the real main window on the headless backend with the
// headless desktop and the null sound device (or one the test gives), which
// drives the real engine and stack. Tests and benchmarks build on it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "store/account_row.h"
#include "store/config_db.h"
#include "support/desktop/headless_desktop.h"
#include "support/unused_udp_port.h"
#include "support/temp_folder.h"
#include "tests/service/service_process.h"
#include "ui/kit/headless_backend.h"
#include "ui/main_dlg_wnd.h"

namespace tellaro::testing {

using namespace std::chrono_literals;

// The account the service knows.
inline constexpr char kUser[] = "2001";
inline constexpr char kPassword[] = "s3cret'pw";
inline constexpr char kBalance[] = "12.5";
// The service's number that answers and sends back what it hears.
inline constexpr char kEchoNumber[] = "600";

// Service options that put it on the registrar port the build names, which
// the template account and the login panel use. Tests that do so hold the
// CTest resource lock registrar_port.
std::vector<std::string> OnRegistrarPort(const std::vector<std::string>& more = {});

// One row of table `history`.
struct HistoryRow {
  std::string number;
  int type = 0;
  int answered = 0;
  int length = 0;
};

// The account row the phone starts with.
enum class StoredAccount {
  // The template's row as it ships: the build's registrar, no user.
  kTemplate,
  // The template's row with the test account's user and password, which the
  // login panel shows one second after start.
  kRemembered,
  // An enabled account that points at the running service (on whatever port
  // it has); the watchdog's first tick registers it.
  kOnService,
};

// How the phone is started.
struct PhoneSetup {
  StoredAccount stored_account = StoredAccount::kOnService;
  // SQL run on the data folder's database before the window opens.
  std::vector<std::string> settings_sql;
  // Stands in for the sound hardware; empty for the null device.
  std::function<std::unique_ptr<stack::SoundDevice>()> make_sound_device;
  // True: the phone looks for a sound server (one the test started) and
  // PortAudio, as on a desktop.
  bool use_sound_hardware = false;
  // The address the phone's transports bind to; empty: the default route's,
  // as on a user's machine, followed when it changes.
  std::string local_address = "127.0.0.1";
};

// Where StartService runs the service, for tests on a network of their own.
struct ServicePlace {
  std::string address = "127.0.0.1";
  // A network namespace's file descriptor; -1: the test's own.
  int network = -1;
};

// For WaitFor: the window's clock moves on by as much real time as has passed.
inline constexpr int kClockFollowsRealTime = -1;

class PhoneWithService {
 public:
  PhoneWithService() = default;
  virtual ~PhoneWithService();
  PhoneWithService(const PhoneWithService&) = delete;
  PhoneWithService& operator=(const PhoneWithService&) = delete;

  // Adds the test account (whose balance queries the service may challenge
  // like a REGISTER) and starts the service with `arguments`: on an
  // ephemeral port unless they name one (see OnRegistrarPort).
  ::testing::AssertionResult StartService(const std::vector<std::string>& arguments = {},
                                          bool challenge_balance = false);
  // The same, at `place`; the stored account (kOnService) then points there.
  ::testing::AssertionResult StartServiceAt(const ServicePlace& place, const std::vector<std::string>& arguments = {});
  // Prepares the data folder (private SIP and RTP ports, log level 4,
  // recordings in the data folder) and opens the main window, which starts
  // the stack.
  ::testing::AssertionResult StartPhone(const PhoneSetup& setup = {});
  // Quits the phone as the user would and lets the window go; again is harmless.
  void ClosePhone();

  // Waits for the start-up timer, then lets the watchdog register the stored account.
  ::testing::AssertionResult RegisterStoredAccount();
  // Waits for the remembered account in the login form, logs in and waits
  // for the main panel.
  ::testing::AssertionResult LogIn();
  // Types `number` on the dial pad and clicks the dial button.
  ::testing::AssertionResult Dial(std::string_view number);
  // Dials `number` with the keyboard and waits until the call is connected.
  ::testing::AssertionResult CallAndWaitUntilConnected(std::string_view number);
  // Hangs up with the button and waits, the window's clock standing still,
  // until the line is free again.
  ::testing::AssertionResult HangUpAndWaitUntilFree();
  // True once the speaker plays something while the window's clock stands
  // still (the busy tone after a call: the window's timer ends it).
  bool WaitForSoundToSpeaker();

  // A real click in the middle of a shown control of `window`.
  ::testing::AssertionResult ClickOn(kit::CWindowWnd& window, kit::CControlManagerUI& manager,
                                     kit::CControlUI* control);
  ::testing::AssertionResult ClickOn(std::string_view name);

  // Runs the window's posted work and timers until `done` holds or `limit` of
  // real time has passed. Between looks the window's clock moves on by
  // `clock_step_ms` (kClockFollowsRealTime: by the real time that passed;
  // the fixture's default: wait_clock_step_ms_) and the thread pauses for
  // `pause` (zero: it only yields, for measurements).
  bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit = 60s);
  bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit, int clock_step_ms,
               std::chrono::milliseconds pause = 10ms);
  // Moves the window clock on by `ms` at once (timers fire in order).
  void AdvanceWindowClock(std::uint64_t ms);

  kit::CControlUI* Control(std::string_view name);
  bool Visible(std::string_view name);
  std::string Text(std::string_view control) { return window_->GetText(control); }
  std::string SkinText(std::string_view key) { return window_->Text(key); }
  // Every history row, oldest first.
  std::vector<HistoryRow> History();
  // Waits, the window's clock standing still, until the newest history row
  // has its length: the engine writes it when the stack reports the call's
  // end, which comes after hanging up has freed the line.
  bool WaitForLastCallLength();
  // How often `text` appears in the service's log.
  std::size_t ServiceLogCount(std::string_view text) const;
  // The stack's log file in the data folder.
  std::string PhoneLog() const;
  bool Online() const;
  bool LineBusy() { return window_->engine()->CurrentLineBusy(); }
  // The status lines, the account's status and the service's log, for failure messages.
  std::string Diagnostics();

  service::testing::ServiceProcess service_;
  TempFolder home_;
  kit::HeadlessBackend backend_;
  platform::HeadlessDesktop desktop_;
  platform::Desktop services_ = desktop_.Services();
  ui::CMainDlgWnd* window_ = nullptr;
  // Exit code the engine asked for after a fatal start-up error; -1: none.
  int exit_code_ = -1;
  std::uint16_t sip_port_ = 0;
  // How far WaitFor moves the window's clock per look unless told otherwise.
  int wait_clock_step_ms_ = kClockFollowsRealTime;

 protected:
  // Rows a test wants in the database before the phone starts.
  virtual void PrepareDatabase(ConfigDatabase&) {}
  // Dialog openers and the like, before the window is created.
  virtual void Customize(ui::MainWindowContext&) {}

 private:
  ::testing::AssertionResult PrepareDataFolder(const PhoneSetup& setup);
  std::string service_address_ = "127.0.0.1";

  // The kit and message box point at this phone's backend and desktop.
  bool installed_ = false;
};

}  // namespace tellaro::testing
