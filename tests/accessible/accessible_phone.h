// The real phone on an X server, a session bus and an accessibility bus of
// the test's own, with the test service as its registrar, read and operated
// through AT-SPI as a screen reader does.
#pragma once

#include <atspi/atspi.h>
#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/session_bus.h"
#include "support/temp_folder.h"
#include "tests/accessible/atspi_tree.h"
#include "tests/service/service_process.h"
#include "tests/ui/x_screen.h"

namespace tellaro::accessible::testing {

// The account the service knows, with its balance "12.5".
inline constexpr const char* kUser = "2001";
inline constexpr const char* kPassword = "x-s3cret";

// Polls `done` until it holds or `limit` passes; its last answer.
bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(60));

class AccessiblePhone : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A fresh snapshot of the phone's objects until one of `role` whose name
  // `fits` shows; that object, held by tree_, or nothing.
  AtspiAccessible* WaitShown(const std::string& role, const std::function<bool(const std::string&)>& fits);
  AtspiAccessible* WaitShown(const std::string& role, const std::string& name);
  // Presses the object through its first action, as a screen reader's "activate" does.
  void Press(const std::string& role, const std::string& name);
  void TypeInto(const std::string& role, const std::string& name, const std::string& text);
  // The phone fills its form from the stored account a moment after it
  // starts, over anything typed before: with the service's account stored,
  // the form shows when that has happened.
  void StoreTheAccount();
  void WaitForTheStoredAccount();
  // Logs in through the form, once the stored account is in it, and waits
  // for the main panel's balance.
  void StartAndLogIn();
  // Waits until the service's log holds `text` `times` times: a second call
  // must not pass on the first one's lines.
  bool WaitForLog(const std::string& text, int times);
  // Dials 600 on the keypad's buttons and waits for the echo to answer.
  void CallTheEchoNumber();
  void HangUp();
  void StartPhone(const std::vector<std::string>& arguments = {});
  std::string Diagnostics();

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

}  // namespace tellaro::accessible::testing
