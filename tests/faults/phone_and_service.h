// A phone (the real main window on the headless backend, the real engine and
// stack, the null sound device) logged in to the test service on loopback,
// for tests that break the service, the network or the disk under it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/headless/headless_desktop.h"
#include "stack/sound_device.h"
#include "support/temp_folder.h"
#include "tests/service/service_process.h"
#include "ui/kit/headless_backend.h"
#include "ui/main_dlg_wnd.h"

namespace tellaro::faults {

// One row of table `history`.
struct HistoryRow {
  std::string number;
  int type = 0;
  int answered = 0;
  int length = 0;
};

class PhoneAndService : public ::testing::Test {
 protected:
  static constexpr char kUser[] = "2001";
  static constexpr char kPassword[] = "s3cret'pw";
  static constexpr char kEchoNumber[] = "600";

  void SetUp() override;
  void TearDown() override;

  // Starts the service on the registrar port the build names.
  bool StartService(const std::vector<std::string>& extra_arguments);

  // Lets the window's clock (`clock_step_ms` per round) and the stack's thread
  // run until `done` holds or `limit` of real time has passed.
  bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(60),
               int clock_step_ms = 50);

  kit::CControlUI* Control(std::string_view name);
  void ClickOn(std::string_view name);

  // Fills the login form from the remembered account and logs in.
  void LogIn();
  // Dials `number` with the keyboard and waits until the call is connected.
  void CallAndWaitUntilConnected(std::string_view number);
  bool LineBusy();
  // Hangs up with the button and waits until the line is free again.
  void HangUpAndWaitUntilFree();
  // True once the speaker plays something while the window's clock stands
  // still (the busy tone after a call: the window's timer ends it).
  bool WaitForSoundToSpeaker();

  std::vector<HistoryRow> History();

  service::testing::ServiceProcess service_;
  testing::TempFolder home_;
  kit::HeadlessBackend backend_;
  platform::HeadlessDesktop desktop_;
  platform::Desktop services_ = desktop_.Services();
  ui::CMainDlgWnd* window_ = nullptr;
  // Extra options of the service that SetUp starts.
  std::vector<std::string> service_arguments_;
  // Makes the device that stands in for the sound hardware; empty: the null device.
  std::function<std::unique_ptr<stack::SoundDevice>()> make_sound_device_;
};

}  // namespace tellaro::faults
