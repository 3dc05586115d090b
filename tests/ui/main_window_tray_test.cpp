// The main window in the notification area: the menu that only an online
// account gets, the balloons, hiding to the tray, and minimising where no
// tray host exists.
#include "tellaro/service_config.h"
#include "tests/ui/main_window_fixture.h"

namespace tellaro::ui::testing {
namespace {

using platform::BalloonEnd;

class MainWindowTray : public MainWindowFixture {
 protected:
  // The tray icon and the first balloon come one second after start.
  void WaitForTrayIcon() {
    ASSERT_TRUE(WaitFor([&] { return desktop_.tray.Added(); }));
  }
  void PostTrayEvent(kit::LPARAM event) {
    window_->PostMessage(kit::WM_TRAYNOTIFY, 0, event);
    backend_.RunPending();
  }
  std::size_t BalloonCount() const { return desktop_.notifier.shown().size(); }
};

constexpr kit::LPARAM kMouseMove = 0x200;

TEST_F(MainWindowTray, NoMenuBeforeTheAccountIsOnlineAndTheFourCommandsAfter) {
  WaitForTrayIcon();
  EXPECT_FALSE(Visible("sys_ico"));
  desktop_.tray.RightClick();
  backend_.RunPending();
  window_->SendMessage(kit::WM_CONTEXTMENU);
  backend_.RunPending();
  EXPECT_TRUE(desktop_.popup_menu.shown().empty()) << "no menu before the account is online";
  EXPECT_TRUE(desktop_.tray.menu().empty()) << "the host's own menu has no commands either";

  LogIn();
  EXPECT_TRUE(Visible("sys_ico"));
  desktop_.popup_menu.QueueChoice(kCmdAbout);
  desktop_.tray.RightClick();
  backend_.RunPending();
  ASSERT_EQ(desktop_.popup_menu.shown().size(), 1u);
  const auto& items = desktop_.popup_menu.shown()[0].items;
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[0].id, kCmdSettings);
  EXPECT_EQ(items[0].text, "配置(&C)");
  EXPECT_EQ(items[1].id, kCmdCharge);
  EXPECT_EQ(items[2].id, kCmdAbout);
  EXPECT_TRUE(items[3].separator);
  EXPECT_EQ(items[4].id, kCmdQuit);
  EXPECT_EQ(items[4].text, "退出(&Q)");
  auto boxes = desktop_.message_box.TakeShown();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(boxes[0].text.starts_with("Tellaro\r\n")) << boxes[0].text;
  EXPECT_EQ(boxes[0].caption, "");
  EXPECT_EQ(boxes[0].flags, platform::kMbIconInformation);

  // The title bar's icon and the window's context menu key show the same menu.
  desktop_.popup_menu.QueueChoice(kCmdCharge);
  ClickOn("sys_ico");
  backend_.RunPending();
  desktop_.popup_menu.QueueChoice(kCmdSettings);
  window_->SendMessage(kit::WM_CONTEXTMENU);
  backend_.RunPending();
  EXPECT_EQ(desktop_.popup_menu.shown().size(), 3u);
  ASSERT_EQ(desktop_.uri_opener.opened().size(), 1u);
  EXPECT_EQ(desktop_.uri_opener.opened()[0], std::string(service::kWebSite) + "/cz.asp");
  EXPECT_EQ(settings_opened_, 1);

  // Quit from the menu asks first; No keeps the phone running.
  desktop_.popup_menu.QueueChoice(kCmdQuit);
  desktop_.message_box.QueueAnswer(platform::kIdNo);
  desktop_.tray.RightClick();
  backend_.RunPending();
  boxes = desktop_.message_box.TakeShown();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "确认退出？");
  EXPECT_EQ(boxes[0].flags, platform::kMbYesNo | platform::kMbIconQuestion);
  EXPECT_FALSE(backend_.QuitRequested());
  EXPECT_TRUE(desktop_.tray.Added());

  // The host's own menu holds the same commands, and a click on one does it.
  ASSERT_TRUE(WaitFor([&] { return desktop_.tray.menu().size() == 5; }));
  EXPECT_EQ(desktop_.tray.menu()[4].text, "退出(&Q)");
  desktop_.message_box.QueueAnswer(platform::kIdNo);
  desktop_.tray.ChooseFromMenu(kCmdQuit);
  std::vector<platform::ScriptedMessageBox::Shown> asked;
  ASSERT_TRUE(WaitFor([&] {
    for (auto& box : desktop_.message_box.TakeShown()) asked.push_back(box);
    return !asked.empty();
  }));
  EXPECT_EQ(asked[0].text, "确认退出？");
  EXPECT_FALSE(backend_.QuitRequested());
}

TEST_F(MainWindowTray, BalloonsAreNotRefreshedWhileOneIsUp) {
  WaitForTrayIcon();
  // The first balloon greets; hovering while it is up shows nothing new.
  ASSERT_EQ(BalloonCount(), 1u);
  EXPECT_EQ(desktop_.notifier.shown()[0].title, "Tellaro");
  EXPECT_EQ(desktop_.notifier.shown()[0].text, window_->Text("uistr_notify_init"));
  EXPECT_FALSE(desktop_.notifier.shown()[0].text.empty());
  PostTrayEvent(kMouseMove);
  EXPECT_EQ(BalloonCount(), 1u);

  LogIn();
  // The tool tip follows the account's status without any hovering.
  ASSERT_TRUE(WaitFor([&] { return desktop_.tray.tooltip_text() == std::string(kUser) + " " +
                                       window_->Text("uistr_acnt_online"); }))
      << desktop_.tray.tooltip_text();
  EXPECT_EQ(desktop_.tray.tooltip_title(), "Tellaro");
  PostTrayEvent(kMouseMove);
  EXPECT_EQ(BalloonCount(), 1u);

  // Once the balloon has gone, hovering shows the account and its status, once.
  desktop_.notifier.Finish(BalloonEnd::kTimedOut);
  backend_.RunPending();
  PostTrayEvent(kMouseMove);
  ASSERT_EQ(BalloonCount(), 2u);
  EXPECT_EQ(desktop_.notifier.shown()[1].title, "Tellaro");
  EXPECT_EQ(desktop_.notifier.shown()[1].text, std::string(kUser) + " " + window_->Text("uistr_acnt_online"));
  PostTrayEvent(kMouseMove);
  EXPECT_EQ(BalloonCount(), 2u);

  // Dismissing it or a menu in between ends the wait as well.
  desktop_.notifier.Finish(BalloonEnd::kClosed);
  backend_.RunPending();
  PostTrayEvent(kMouseMove);
  EXPECT_EQ(BalloonCount(), 3u);
  desktop_.tray.RightClick();
  backend_.RunPending();
  PostTrayEvent(kMouseMove);
  EXPECT_EQ(BalloonCount(), 4u);

  // A click on the balloon brings a hidden window back.
  ClickOn(*window_, window_->manager(), Control("minbtn"));
  ASSERT_FALSE(window_->IsWindowVisible());
  desktop_.notifier.Finish(BalloonEnd::kClicked);
  backend_.RunPending();
  EXPECT_TRUE(window_->IsWindowVisible());
}

// A phone the desktop started at login.
class MainWindowStartedAtLogin : public MainWindowTray {
 protected:
  void Customize(MainWindowContext& context) override {
    MainWindowTray::Customize(context);
    context.started_at_login = true;
  }
};

TEST_F(MainWindowStartedAtLogin, NoUsageHintButTheAccountStatusStillComesOnHover) {
  WaitForTrayIcon();
  EXPECT_EQ(BalloonCount(), 0u);
  LogIn();
  ASSERT_TRUE(WaitFor([&] { return !desktop_.tray.tooltip_text().empty(); }));
  PostTrayEvent(kMouseMove);
  ASSERT_EQ(BalloonCount(), 1u);
  EXPECT_EQ(desktop_.notifier.shown()[0].text, std::string(kUser) + " " + window_->Text("uistr_acnt_online"));
}

TEST_F(MainWindowTray, MinimiseHidesToTheTrayOnlyWhenATrayHostShowsTheIcon) {
  // Before the icon is added there is no way back from a hidden window.
  ClickOn("minbtn");
  backend_.RunPending();
  EXPECT_TRUE(window_->IsWindowVisible());
  EXPECT_TRUE(Native().minimized());
  window_->SendMessage(kit::WM_SYSCOMMAND, kit::SC_RESTORE, 0);
  EXPECT_FALSE(Native().minimized());

  WaitForTrayIcon();
  ClickOn("minbtn");
  backend_.RunPending();
  EXPECT_FALSE(window_->IsWindowVisible());
  EXPECT_FALSE(Native().minimized());

  // A left click on the icon shows it again, centred, the focus on the dial button.
  window_->MoveWindow({0, 0, CMainDlgWnd::kWidth, CMainDlgWnd::kHeight});
  desktop_.tray.Click();
  backend_.RunPending();
  EXPECT_TRUE(window_->IsWindowVisible());
  const kit::Rect bounds = Native().GetBounds();
  EXPECT_EQ(bounds.Width(), CMainDlgWnd::kWidth);
  EXPECT_GT(bounds.left, 0);
  EXPECT_GT(bounds.top, 0);
  EXPECT_EQ(window_->manager().GetFocus(), Control("btn_dial"));
  // A click while it is visible changes nothing.
  window_->MoveWindow({10, 10, 10 + CMainDlgWnd::kWidth, 10 + CMainDlgWnd::kHeight});
  desktop_.tray.Click();
  backend_.RunPending();
  EXPECT_EQ(Native().GetBounds().left, 10);

  // Without a host the button iconifies; a host that goes away while the
  // window is hidden leaves it iconified instead of lost.
  desktop_.tray.SetHost(false);
  ClickOn("minbtn");
  backend_.RunPending();
  EXPECT_TRUE(window_->IsWindowVisible());
  EXPECT_TRUE(Native().minimized());
  window_->SendMessage(kit::WM_SYSCOMMAND, kit::SC_RESTORE, 0);
  desktop_.tray.SetHost(true);
  ClickOn("minbtn");
  backend_.RunPending();
  ASSERT_FALSE(window_->IsWindowVisible());
  desktop_.tray.SetHost(false);
  backend_.RunPending();
  EXPECT_TRUE(window_->IsWindowVisible());
  EXPECT_TRUE(Native().minimized());
}

}  // namespace
}  // namespace tellaro::ui::testing
