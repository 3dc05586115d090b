// The real main window on the headless backend with the headless desktop,
// its own data folder and the test service on the registrar port.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "app/account_row.h"
#include "app/config_db.h"
#include "app/resource_file.h"
#include "app/startup.h"
#include "app/system_settings.h"
#include "platform/headless/headless_desktop.h"
#include "support/temp_folder.h"
#include "tellaro/service_config.h"
#include "tests/service/service_process.h"
#include "ui/kit/combo.h"
#include "ui/kit/headless_backend.h"
#include "ui/kit/resources.h"
#include "ui/main_dlg_wnd.h"

namespace tellaro::ui::testing {

using namespace std::chrono_literals;

inline constexpr const char* kUser = "2001";
inline constexpr const char* kPassword = "s3cret'pw";

class MainWindowFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(service_.add_account(kUser, kPassword, "12.5"), 0);
    ASSERT_TRUE(service_.start({"--port", std::to_string(service::kRegistrarPort)}));

    folders_.program_folder = "/usr/bin/";
    folders_.data_folder = home_.path();
    PrepareDataFiles(folders_);
    ConfigDatabase db;
    ASSERT_TRUE(db.Open(ConfigDbPath(home_.path())));
    // Private ports, so that the test does not meet another phone.
    const int base = 21000 + static_cast<int>(getpid() % 2000) * 4;
    ASSERT_TRUE(db.Exec("update system set local_sip_port=?, local_rtp_port_start=?",
                        {std::to_string(base), std::to_string(base + 2)}));
    ASSERT_TRUE(db.Exec("update account set reg_user=?, reg_pwd=?", {std::string(kUser), std::string(kPassword)}));
    PrepareDatabase(db);
    db.Close();

    kit::SetBackend(&backend_);
    kit::SetResourceFolder(home_.path());
    kit::SetResourceArchive(kSkinArchiveName);
    platform::SetMessageBoxService(&desktop_.message_box);

    MainWindowContext context;
    context.desktop = &services_;
    context.data_folder = home_.path();
    context.exit_process = [this](int code) { exit_code_ = code; };
    context.use_sound_hardware = false;
    context.local_address = "127.0.0.1";
    context.open_settings = [this] { ++settings_opened_; };
    Customize(context);
    window_ = new CMainDlgWnd(std::move(context));
    ASSERT_TRUE(window_->Create(nullptr, "Tellaro", kMainWindowStyle, 0, 0, 0, CMainDlgWnd::kWidth,
                                CMainDlgWnd::kHeight));
    window_->CenterWindow();
    window_->ShowWindow(true);
  }

  void TearDown() override {
    if (window_ && !backend_.QuitRequested()) {
      desktop_.message_box.QueueAnswer(platform::kIdYes);
      window_->ConfirmAndQuit();
    }
    // The window deletes itself once it is gone.
    if (window_) window_->Close();
    backend_.RunPending();
    platform::SetMessageBoxService(nullptr);
    kit::SetBackend(nullptr);
  }

  // Rows a test wants in the database before the phone starts.
  virtual void PrepareDatabase(ConfigDatabase&) {}
  // Dialog openers and the like, before the window is created.
  virtual void Customize(MainWindowContext&) {}

  // Lets the window's clock and the stack's thread run until `done` holds.
  bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit = 60s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      backend_.RunPending();
      if (done()) return true;
      backend_.AdvanceTime(50);
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  kit::CControlUI* Control(std::string_view name) { return window_->manager().FindControl(name); }
  bool Visible(std::string_view name) {
    kit::CControlUI* control = Control(name);
    return control && control->IsVisible();
  }

  // A real click in the middle of a control of `window`.
  void ClickOn(kit::CWindowWnd& window, kit::CControlManagerUI& manager, kit::CControlUI* control) {
    ASSERT_NE(control, nullptr);
    // Nothing paints a headless window, so lay it out before aiming at a control.
    manager.UpdateLayout();
    const kit::Rect pos = control->GetPos();
    ASSERT_GT(pos.Width(), 0) << control->GetName();
    backend_.Click(window, {(pos.left + pos.right) / 2, (pos.top + pos.bottom) / 2});
  }
  void ClickOn(std::string_view name) {
    kit::CControlUI* control = Control(name);
    ASSERT_NE(control, nullptr) << name;
    ClickOn(*window_, window_->manager(), control);
  }

  // Waits for the remembered account, logs in and waits for the main panel.
  void LogIn() {
    ASSERT_TRUE(WaitFor([&] { return window_->GetText("login_uname") == kUser; }));
    ClickOn("login_submit");
    ASSERT_TRUE(WaitFor([&] { return Visible("main_panel"); }))
        << window_->GetText("login_status") << "\n" << service_.log();
  }

  // Number, type, answered and length of every history row, oldest first.
  std::vector<std::tuple<std::string, int, int, int>> History() {
    std::vector<std::tuple<std::string, int, int, int>> rows;
    ConfigDb().Query("select * from history order by id", {}, [&](const SqlRow& row) {
      rows.emplace_back(row.TextOr("number"), static_cast<int>(row.Number("type")),
                        static_cast<int>(row.Number("answered")), static_cast<int>(row.Number("length")));
    });
    return rows;
  }

  // The stored settings row as the file holds it, read on a connection of
  // the test's own: every column's name and value.
  std::string StoredSystemRow() {
    sqlite3* db = nullptr;
    std::string text;
    if (sqlite3_open_v2(ConfigDbPath(home_.path()).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_stmt* statement = nullptr;
      if (sqlite3_prepare_v2(db, "select * from system", -1, &statement, nullptr) == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW) {
          for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            const auto* value = sqlite3_column_text(statement, i);
            text += std::string(sqlite3_column_name(statement, i)) + "=" +
                    (value ? reinterpret_cast<const char*>(value) : "NULL") + ";";
          }
          text += "\n";
        }
      }
      sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return text;
  }

  kit::HeadlessWindow& Native() { return *kit::HeadlessBackend::Native(*window_); }

  service::testing::ServiceProcess service_;
  tellaro::testing::TempFolder home_;
  StartupFolders folders_;
  kit::HeadlessBackend backend_;
  platform::HeadlessDesktop desktop_;
  platform::Desktop services_ = desktop_.Services();
  CMainDlgWnd* window_ = nullptr;
  int exit_code_ = -1;
  int settings_opened_ = 0;
};

}  // namespace tellaro::ui::testing
