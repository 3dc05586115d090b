// A whole phone for end-to-end tests: the real main window on the headless
// backend with the null sound device (or a file-backed one), driving the
// engine against tellaro-service on loopback.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/config_db.h"
#include "platform/headless/headless_desktop.h"
#include "support/temp_folder.h"
#include "tests/service/service_process.h"
#include "ui/kit/headless_backend.h"
#include "ui/main_dlg_wnd.h"

namespace tellaro::engine_test {

using namespace std::chrono_literals;

inline constexpr char kUser[] = "2001";
inline constexpr char kPassword[] = "s3cret'pw";
inline constexpr char kBalance[] = "12.5";

// Binds a UDP port on 127.0.0.1 and lets it go again, for whoever asks next.
std::uint16_t FreeUdpPort();

// One row of table `history`.
struct HistoryRow {
  std::string number;
  int type = 0;
  int answered = 0;
  int length = 0;
};

// How the phone is started.
struct PhoneSetup {
  // Stores an enabled account that points at the service (free port); the
  // watchdog's first tick registers it. False keeps the template's row.
  bool stored_account = true;
  // SQL run on the data folder's database before the window opens.
  std::vector<std::string> settings_sql;
  // Stands in for the sound hardware; empty for the null device.
  std::function<std::unique_ptr<stack::SoundDevice>()> make_sound_device;
};

class PhoneTest : public ::testing::Test {
 protected:
  void TearDown() override;

  // Starts the service (an ephemeral port, plus `arguments`) with the test
  // account, whose balance queries it may challenge like a REGISTER.
  void StartService(const std::vector<std::string>& arguments = {}, bool challenge_balance = false);
  // Prepares the data folder and opens the main window, which starts the stack.
  void StartPhone(const PhoneSetup& setup = {});
  // Waits for the start-up timer, then lets the watchdog register the stored account.
  void RegisterStoredAccount();
  // Types `number` on the dial pad and clicks the dial button.
  void Dial(std::string_view number);
  void ClickOn(std::string_view name);

  // Runs the window's posted work and timers, with the window clock following
  // the real one, until `done` holds.
  bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit = 60s);
  // Moves the window clock on by `ms` at once (timers fire in order).
  void AdvanceWindowClock(std::uint64_t ms);

  kit::CControlUI* Control(std::string_view name);
  std::string Text(std::string_view control) { return window_->GetText(control); }
  std::string SkinText(std::string_view key) { return window_->Text(key); }
  std::vector<HistoryRow> History();
  // How often `text` appears in the service's log.
  std::size_t ServiceLogCount(std::string_view text) const;
  // The stack's log file in the data folder.
  std::string PhoneLog() const;
  bool Online() const;
  bool LineBusy() { return window_->engine()->CurrentLineBusy(); }
  std::string Diagnostics();

  service::testing::ServiceProcess service_;
  testing::TempFolder home_;
  kit::HeadlessBackend backend_;
  platform::HeadlessDesktop desktop_;
  platform::Desktop services_ = desktop_.Services();
  ui::CMainDlgWnd* window_ = nullptr;
  // Exit code the engine asked for after a fatal start-up error; -1: none.
  int exit_code_ = -1;
  std::uint16_t sip_port_ = 0;
};

}  // namespace tellaro::engine_test
