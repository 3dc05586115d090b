// A user's whole journey through the real main window on the headless
// backend, against the test service on loopback: remembered account, login,
// balance, dialling by keyboard, a call to the echo number, hang-up, the
// recent-calls list, and the confirmed quit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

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

namespace tellaro::ui {
namespace {

using namespace std::chrono_literals;

class MainWindowJourney : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(service_.add_account("2001", "s3cret'pw", "12.5"), 0);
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
    ASSERT_TRUE(db.Exec("update account set reg_user='2001', reg_pwd=?", {std::string("s3cret'pw")}));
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
    window_ = new CMainDlgWnd(std::move(context));
    ASSERT_TRUE(window_->Create(nullptr, "Tellaro", kMainWindowStyle, 0, 0, 0, CMainDlgWnd::kWidth,
                                CMainDlgWnd::kHeight));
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

  // Lets the window's clock and the stack's thread run until `done` holds.
  bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit = 20s) {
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

  void ClickOn(std::string_view name) {
    kit::CControlUI* control = Control(name);
    ASSERT_NE(control, nullptr) << name;
    // Nothing paints a headless window, so lay it out before aiming at a control.
    window_->manager().UpdateLayout();
    const kit::Rect pos = control->GetPos();
    backend_.Click(*window_, {(pos.left + pos.right) / 2, (pos.top + pos.bottom) / 2});
  }

  std::vector<std::tuple<std::string, int, int, int>> History() {
    std::vector<std::tuple<std::string, int, int, int>> rows;
    ConfigDb().Query("select * from history order by id", {}, [&](const SqlRow& row) {
      rows.emplace_back(row.TextOr("number"), static_cast<int>(row.Number("type")),
                        static_cast<int>(row.Number("answered")), static_cast<int>(row.Number("length")));
    });
    return rows;
  }

  service::testing::ServiceProcess service_;
  testing::TempFolder home_;
  StartupFolders folders_;
  kit::HeadlessBackend backend_;
  platform::HeadlessDesktop desktop_;
  platform::Desktop services_ = desktop_.Services();
  CMainDlgWnd* window_ = nullptr;
  int exit_code_ = -1;
};

TEST_F(MainWindowJourney, LogInSeeTheBalanceCallTheEchoNumberAndFindItInRecentCalls) {
  // One second after start the remembered account fills the form.
  ASSERT_TRUE(WaitFor([&] { return window_->GetText("login_uname") == "2001"; }));
  EXPECT_EQ(window_->GetText("login_upwd"), "s3cret'pw");
  EXPECT_TRUE(Control("login_panel")->IsVisible());
  EXPECT_EQ(desktop_.popup_menu.shown().size(), 0u);
  window_->ShowTrayMenu();
  EXPECT_EQ(desktop_.popup_menu.shown().size(), 0u) << "no tray menu before the account is online";

  ClickOn("login_submit");
  ASSERT_TRUE(WaitFor([&] { return Control("main_panel")->IsVisible(); }))
      << window_->GetText("login_status") << "\n" << service_.log();
  EXPECT_FALSE(Control("login_panel")->IsVisible());
  EXPECT_TRUE(Account().Online());
  // Once logged in, the phone speaks the service's wire format.
  EXPECT_NE(service_.log().find("wrapped for 2001"), std::string::npos);
  ASSERT_TRUE(WaitFor([&] { return window_->GetText("acnt_balance") == "余额：12.50"; }))
      << window_->GetText("acnt_balance");

  for (kit::UINT key : {'6', '0', '0'}) backend_.KeyPress(*window_, key);
  EXPECT_EQ(window_->GetText("edit_dialnum"), "600");
  EXPECT_TRUE(Control("edit_dialnum")->IsVisible());
  ClickOn("btn_dial");

  ASSERT_TRUE(WaitFor([&] { return window_->engine()->CurrentCallSeconds() >= 2; }))
      << window_->GetText("stat_callout");
  EXPECT_NE(window_->GetText("stat_callout").find("00:00:0"), std::string::npos) << window_->GetText("stat_callout");

  ClickOn("btn_hang");
  ASSERT_TRUE(WaitFor([&] {
    const auto rows = History();
    return !rows.empty() && std::get<3>(rows.back()) >= 2;
  }));
  const auto rows = History();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(std::get<0>(rows[0]), "600");
  EXPECT_EQ(std::get<1>(rows[0]), 1);
  EXPECT_EQ(std::get<2>(rows[0]), 1);

  auto* recent = dynamic_cast<kit::CComboUI*>(Control("last_callhis_list"));
  ASSERT_NE(recent, nullptr);
  ASSERT_GE(recent->GetCount(), 1);
  EXPECT_EQ(recent->GetItemAt(0)->GetText(), "600");
  EXPECT_TRUE(recent->IsVisible());
  EXPECT_EQ(window_->GetText("edit_dialnum"), "");

  // Quit: No keeps running and saves nothing, Yes saves the slider level.
  Settings().snd_tx_level = 55;
  desktop_.message_box.QueueAnswer(platform::kIdNo);
  window_->ConfirmAndQuit();
  EXPECT_FALSE(backend_.QuitRequested());
  desktop_.message_box.QueueAnswer(platform::kIdYes);
  window_->ConfirmAndQuit();
  EXPECT_TRUE(backend_.QuitRequested());
  EXPECT_EQ(backend_.ExitCode(), 0);
  EXPECT_EQ(LoadSettings(ConfigDb(), "").snd_tx_level, 55);
  EXPECT_EQ(exit_code_, -1);
}

}  // namespace
}  // namespace tellaro::ui
