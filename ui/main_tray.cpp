// The main window in the notification area: icon, balloon, menu, status
// line, and the confirmed quit.
#include "store/account_row.h"
#include "store/config_db.h"
#include "store/system_settings.h"
#include "ui/balance_label.h"
#include "ui/kit/label.h"
#include "ui/kit/resources.h"
#include "ui/main_dlg_wnd.h"

namespace tellaro::ui {

using namespace kit;

namespace {

// Events of the notification area, as its callback message reports them.
constexpr LPARAM kTrayMouseMove = 0x200;
constexpr LPARAM kTrayLeftDown = 0x201;
constexpr LPARAM kTrayRightUp = 0x205;
constexpr LPARAM kBalloonHide = 0x403;
constexpr LPARAM kBalloonTimeout = 0x404;
constexpr LPARAM kBalloonClick = 0x405;
constexpr int kBalloonMs = 3000;

}  // namespace

void CMainDlgWnd::StatusTick() {
  RefreshTrayMenu();
  auto* status = dynamic_cast<CLabelUI*>(manager_.FindControl("stat_ext"));
  if (CurrentAccount() == -1) {
    if (status) status->SetMarkupEnd(std::string_view::npos);
    SetText("stat_ext", Text("uistr_call_extna"));
    return;
  }
  if (auto label = BalanceLabel(balance_, Text("uistr_balance"))) SetText("acnt_balance", *label);
  const AccountRow& row = Account();
  std::string_view icon = "{i reg_stop.png} ";
  if (row.Online()) {
    icon = "{i reg_ok.png} ";
    SetVisible("main_panel", true);
    SetVisible("login_panel", false);
    SetVisible("sys_ico", true);
  }
  // The account name after the icon is shown as typed, as names in the lists are.
  if (status) status->SetMarkupEnd(icon.size());
  SetText("stat_ext", std::string(icon) + row.reg_user);
  RefreshTrayToolTip();
}

bool CMainDlgWnd::TrayMenuAllowed() { return CurrentAccount() != -1 && Account().Online(); }

std::vector<platform::MenuItem> CMainDlgWnd::TrayMenuItems() {
  return {
      {kCmdSettings, Text("uistr_menu_cfg")},
      {kCmdCharge, Text("uistr_menu_charge")},
      {kCmdAbout, Text("uistr_menu_about")},
      platform::MenuItem::Separator(),
      {kCmdQuit, Text("uistr_menu_quit")},
  };
}

void CMainDlgWnd::RefreshTrayMenu() {
  if (!ctx_.desktop) return;
  const bool allowed = TrayMenuAllowed();
  if (tray_menu_shown_ && *tray_menu_shown_ == allowed) return;
  tray_menu_shown_ = allowed;
  ctx_.desktop->tray.SetMenu(allowed ? TrayMenuItems() : std::vector<platform::MenuItem>{});
}

std::string CMainDlgWnd::TrayStatusText() {
  const AccountRow& row = Account();
  if (row.reg_user.empty()) return {};
  return row.reg_user + " " + row.GetStatus().text;
}

void CMainDlgWnd::RefreshTrayToolTip() {
  if (!ctx_.desktop) return;
  // Tray hosts show the tool tip on hover without telling the program, so it
  // is kept current rather than filled when the pointer arrives.
  const std::string text = TrayStatusText();
  if (text != tray_tip_) {
    tray_tip_ = text;
    ctx_.desktop->tray.SetToolTip("Tellaro", text);
  }
}

void CMainDlgWnd::UpdateTrayIcon(bool refresh) {
  if (!ctx_.desktop) return;
  platform::TrayIcon& tray = ctx_.desktop->tray;
  platform::Notifier& notifier = ctx_.desktop->notifier;
  if (!refresh) {
    platform::TrayEvents events;
    events.activate = [this](int, int) { PostMessage(WM_TRAYNOTIFY, 0, kTrayLeftDown); };
    events.context_menu = [this](int, int) { PostMessage(WM_TRAYNOTIFY, 0, kTrayRightUp); };
    // The host's own menu is refused, like the context menu, while no account is online.
    events.menu_command = [this](int command) {
      PostTask([this, command] {
        if (TrayMenuAllowed()) PostMessage(WM_COMMAND, static_cast<WPARAM>(command), 0);
      });
    };
    events.host_changed = [this](bool available) {
      if (!available) PostTask([this] { OnTrayHostLost(); });
    };
    tray.SetEvents(std::move(events));
    notifier.SetEndHandler([this](platform::BalloonEnd end) {
      LPARAM event = kBalloonHide;
      if (end == platform::BalloonEnd::kClicked) event = kBalloonClick;
      if (end == platform::BalloonEnd::kTimedOut) event = kBalloonTimeout;
      PostMessage(WM_TRAYNOTIFY, 0, event);
    });
    notifier.SetCallActionHandler([this](platform::CallAction action) {
      PostTask([this, action] { OnCallAction(action); });
    });
    const auto icon = ReadResource("tray_online.png");
    // An icon that cannot be published leaves no way back to a hidden window.
    if (!tray.Add(icon.value_or(""), "Tellaro", "")) PostTask([this] { OnTrayHostLost(); });
    // Without a notification service no balloon ever ends, so none counts as up.
    // A phone the desktop started at login does not greet each day with its usage.
    if (!ctx_.started_at_login) balloon_up_ = notifier.Show("Tellaro", Text("uistr_notify_init"), kBalloonMs);
    return;
  }
  if (balloon_up_) return;
  RefreshTrayToolTip();
  if (const std::string text = TrayStatusText(); !text.empty()) {
    balloon_up_ = notifier.Show("Tellaro", text, kBalloonMs);
  }
}

void CMainDlgWnd::ShowNotice(std::string_view text) {
  if (!ctx_.desktop) return;
  balloon_up_ = ctx_.desktop->notifier.Show("Tellaro", text, kBalloonMs) || balloon_up_;
}

void CMainDlgWnd::OnTrayHostLost() {
  // A window hidden to a tray that went away could not be found again.
  if (IsWindowVisible() || !GetHWND()) return;
  ShowWindow(true, false);
  SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
}

void CMainDlgWnd::OnTrayNotify(LPARAM event) {
  switch (event) {
    case kTrayMouseMove:
      if (!balloon_up_) UpdateTrayIcon(true);
      break;
    case kTrayLeftDown:
    case kBalloonClick:
      balloon_up_ = false;
      SeenByUser();
      if (!IsWindowVisible()) {
        CenterWindow();
        ShowWindow(true, true);
        SetFocus("btn_dial");
      }
      break;
    case kTrayRightUp:
      balloon_up_ = true;
      ShowTrayMenu();
      balloon_up_ = false;
      break;
    case kBalloonHide:
    case kBalloonTimeout:
      balloon_up_ = false;
      break;
    default:
      break;
  }
}

void CMainDlgWnd::ShowTrayMenu() {
  if (!TrayMenuAllowed() || !ctx_.desktop) return;
  if (const int chosen = ctx_.desktop->popup_menu.Track(MessageBoxOwner(), TrayMenuItems()); chosen != 0) {
    PostMessage(WM_COMMAND, static_cast<WPARAM>(chosen), 0);
  }
}

void CMainDlgWnd::ConfirmAndQuit() {
  const int answer = platform::ShowMessageBox(MessageBoxOwner(), Text("uistr_quit_alert"), "",
                                              platform::kMbYesNo | platform::kMbIconQuestion);
  if (answer != platform::kIdYes) return;
  // Settings that cannot be written would be lost with the process: the user
  // may rather put the data folder right and quit again. A database that
  // never opened was reported at start-up and runs on fallbacks.
  if (!SaveSettings(ConfigDb(), Settings()) && ConfigDb().IsOpen()) {
    const std::string text = Text("uistr_cfg_not_saved") + "\n" + ConfigDatabase::LastFailure();
    if (platform::ShowMessageBox(MessageBoxOwner(), text, "", platform::kMbYesNo | platform::kMbIconError) !=
        platform::kIdYes) {
      return;
    }
  }
  LeaveDesktop();
}

void CMainDlgWnd::EndSession() {
  // Nobody is there to answer a question: settings that cannot be written are lost.
  SaveSettings(ConfigDb(), Settings());
  LeaveDesktop();
}

void CMainDlgWnd::LeaveDesktop() {
  // Ending the stack hangs up a call with BYE and unregisters (Expires: 0),
  // waiting a moment for the registrar's answer.
  if (engine_) {
    engine_->StopKeyTone();
    engine_->StopSipStack();
  }
  if (ctx_.desktop) {
    ctx_.desktop->notifier.SetCallActionHandler(nullptr);
    ctx_.desktop->notifier.WithdrawIncomingCall();
    ctx_.desktop->tray.SetEvents({});
    ctx_.desktop->tray.Remove();
  }
  PostQuitMessage(0);
}

}  // namespace tellaro::ui
