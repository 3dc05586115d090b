// The main window's dispatch: messages, notifications, timers, and its
// controls by name.
#include "ui/main_dlg_wnd.h"

#include <cstdio>

#include "store/account_row.h"
#include "store/config_db.h"
#include "platform/folders.h"
#include "ui/main_layout.h"
#include "ui/open_config_db.h"
#include "store/system_settings.h"
#include "ui/skin_text_format.h"
#include "tellaro/service_config.h"
#include "ui/kit/button.h"
#include "ui/kit/combo.h"
#include "ui/kit/edit.h"
#include "ui/kit/option.h"
#include "ui/kit/progress.h"
#include "ui/skin_text.h"

namespace tellaro::ui {

using namespace kit;

CMainDlgWnd::CMainDlgWnd(MainWindowContext context) : SkinnedWindow(kMainLayout, false), ctx_(std::move(context)) {}

CMainDlgWnd::~CMainDlgWnd() = default;

namespace {

// The host (and port) of a web address: what the link under the dial pad shows.
std::string HostOf(std::string_view address) {
  if (const std::size_t scheme = address.find("://"); scheme != std::string_view::npos) {
    address.remove_prefix(scheme + 3);
  }
  return std::string(address.substr(0, address.find('/')));
}

}  // namespace

void CMainDlgWnd::InitWindow() {
  SetText("link_url", HostOf(service::kWebSite));
  // The skin's texts are set as message box buttons before any box can be shown.
  platform::SetMessageBoxButtonTexts({Text("uistr_mb_yes"), Text("uistr_mb_no"), Text("uistr_mb_ok")});
  // The database is opened before the settings are read from it, and the engine built next
  // receives both.
  OpenConfigDb(ConfigDbPath(ctx_.data_folder));
  Settings() = LoadSettings(ConfigDb(), DefaultRecordingFolder());
  engine_ = std::make_unique<sip::SipEngine>(sip::EngineContext{
      ConfigDb(), Settings(), Account(), CurrentAccount(), *this, *this, ctx_.data_folder,
      ctx_.exit_process, ctx_.use_sound_hardware, ctx_.local_address, ctx_.make_sound_device});
  // The SIP stack starts last, once the engine holds the settings, the account and this window as
  // its link.
  engine_->StartSipStack();
}

LRESULT CMainDlgWnd::HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) {
  switch (msg) {
    case WM_SYSCOMMAND:
      // A close from the system menu asks for confirmation instead of reaching DefWindowProc,
      // which would destroy the window.
      if (wparam == SC_CLOSE) {
        ConfirmAndQuit();
        return 0;
      }
      break;
    case WM_KEYDOWN:
      // Keys typed into a field (the login form) are that field's, not the dial pad's.
      if (dynamic_cast<CEditUI*>(manager_.GetFocus())) break;
      // Enter in the recent calls only picks the number: the user sees it before dialling.
      if (wparam == VK_RETURN && manager_.GetFocus() && manager_.GetFocus()->GetName() == "last_callhis_list") {
        // The drop list closes before the pick, so the chosen number is visible.
        if (auto* list = dynamic_cast<CComboUI*>(manager_.GetFocus())) list->ShowDropList(false);
        PickRecentCall();
        return 0;
      }
      // Tab, and keys for what the keyboard moved to or the login button, are the kit's; digits still dial.
      if (manager_.WantsKey(static_cast<UINT>(wparam))) break;
      // The shift state goes with the key. Keys the dial pad does not use fall through to the
      // base.
      if (OnDialKey(static_cast<unsigned>(wparam), (KeyModifiers(lparam) & KEYMOD_SHIFT) != 0)) return 0;
      break;
    case WM_CONTEXTMENU:
      // After the menu, the message still goes on to the base.
      ShowTrayMenu();
      break;
    case WM_COMMAND:
      // Only the low word carries the command id, and unknown ids fall through to the base.
      if (OnCommand(LoWord(wparam))) return 0;
      break;
    case WM_TIMER:
      if (OnTimer(static_cast<unsigned>(wparam))) return 0;
      break;
    case WM_TRAYNOTIFY:
      OnTrayNotify(lparam);
      break;
    default:
      break;
  }
  return SkinnedWindow::HandleMessage(msg, wparam, lparam);
}

bool CMainDlgWnd::OnCommand(int id) {
  switch (id) {
    case kCmdSettings:
      if (ctx_.open_settings) ctx_.open_settings();
      return true;
    case kCmdCharge:
      OpenWebPage(std::string(service::kWebSite) + "/cz.asp");
      return true;
    case kCmdAbout:
      platform::ShowMessageBox(MessageBoxOwner(),
                               std::string("Tellaro\r\n") + Text("uistr_about_msg") + "\r\n" + service::kRightsNotice,
                               "", platform::kMbIconInformation);
      return true;
    case kCmdQuit:
      ConfirmAndQuit();
      return true;
    default:
      return false;
  }
}

bool CMainDlgWnd::OnTimer(unsigned id) {
  switch (id) {
    case sip::kStartupTimer:
      // The startup timer fires once: it is killed before anything else.
      KillTimer(sip::kStartupTimer);
      UpdateTrayIcon(false);
      // A login sent in the first second owns the account and the form: the
      // stored account would put back an empty password and mark it offline.
      if (!login_submitted_) {
        LoadAccount(ConfigDb(), Account(), CurrentAccount(), Text("uistr_acnt_disabled"));
        // Nor may it replace what the user has begun to type there.
        if (GetText("login_uname").empty() && GetText("login_upwd").empty()) FillLoginForm();
      }
      // The status tick (every second) and the watchdog (every minute) start only after the
      // startup step.
      SetTimer(sip::kStatusTimer, 1000);
      SetTimer(sip::kWatchdogTimer, 60000);
      return true;
    case sip::kStatusTimer:
      StatusTick();
      return true;
    case sip::kWatchdogTimer:
      engine_->ReRegisterIfOffline();
      return true;
    case sip::kCallClockTimer:
      if (const int seconds = engine_->CurrentCallSeconds(); seconds != 0) {
        char clock[32];
        // For 3725 seconds this gives 01:02:05: 3725 / 3600 = 1, 3725 / 60 % 60 = 2, 3725 % 60 =
        // 5.
        std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
        SetText("stat_callout", FormatSkinText(Text("uistr_call_est"), clock));
        engine_->KeepCallLength(seconds);
      }
      return true;
    case sip::kLevelMeterTimer: {
      const auto levels = engine_->SoundLevels();
      SetValue("mic_detect", levels.rx);
      SetValue("spk_detect", levels.tx);
      return true;
    }
    case sip::kKeyToneTimer:
      // The key tone timer fires once and ends the tone.
      KillTimer(sip::kKeyToneTimer);
      engine_->StopKeyTone();
      return true;
    case sip::kEndOfCallTimer: {
      // The end-of-call timer also fires once.
      KillTimer(sip::kEndOfCallTimer);
      // A call placed or answered since the last one ended is not this timer's to end.
      if (engine_->CurrentLineBusy()) return true;
      // The reason a dead call was ended stays until the next call.
      const std::string shown = GetText("stat_callout");
      HangUp();
      engine_->StopProgressTone();
      if (!shown.empty() && shown == Text("uistr_call_no_media")) SetText("stat_callout", shown);
      return true;
    }
    default:
      return false;
  }
}

void CMainDlgWnd::Notify(TNotifyUI& msg) {
  CControlUI* sender = msg.pSender;
  // A notification without a sender yields an empty name, so no name test below matches.
  const std::string name = sender ? sender->GetName() : std::string();
  if (msg.sType == "setfocus") {
    if (name == "stat_callin") TakeCallerNumber();
    // Focus that lands on stat_ext is passed on to the dial button.
    if (name == "stat_ext") SetFocus("btn_dial");
  } else if (msg.sType == "textchanged") {
    // Changing the user name clears the password.
    if (name == "login_uname") SetText("login_upwd", "");
  } else if (msg.sType == "itemselect") {
    if (name == "last_callhis_list") PickRecentCall();
  } else if (msg.sType == "valuechanged") {
    if (name == "slider_mic" || name == "slider_spk") {
      // The cast relies on both sliders being CProgressUI controls.
      ApplySliderLevel(sender, static_cast<CProgressUI*>(sender)->GetValue());
    }
  } else if (msg.sType == "selectchanged") {
    if (name.find("line_") != std::string::npos && name.size() > 5 && name[5] >= '0' && name[5] <= '9') {
      SelectLine(name[5] - '0');
    }
  } else if (msg.sType == "click") {
    // The caption buttons are matched by pointer, the rest by name.
    if (sender == close_btn_) {
      ConfirmAndQuit();
    } else if (sender == min_btn_) {
      // The minimise button hides the window to the tray when a tray host exists.
      HideToTray();
    } else if (sender == max_btn_) {
      SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    } else if (sender == restore_btn_) {
      SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
    } else if (name == "sys_ico") {
      // balloon_up_ is true only while the tray menu is open from this icon.
      balloon_up_ = true;
      ShowTrayMenu();
      balloon_up_ = false;
    } else if (name == "btn_help") {
      platform::ShowMessageBox(MessageBoxOwner(), Text("uistr_help_msg"), "", platform::kMbIconInformation);
    } else if (name == "btn_dial") {
      DialOrAnswer();
    } else if (name == "btn_hang") {
      HangUp();
    } else if (name == "btn_his") {
      if (ctx_.open_history) ctx_.open_history();
    } else if (name == "btn_addr") {
      if (ctx_.open_address_book) ctx_.open_address_book();
    } else if (name == "login_clear") {
      ClearLogin();
    } else if (name == "link_url") {
      OpenWebPage(service::kWebSite);
    } else if (name == "btn_charge") {
      OpenWebPage(std::string(service::kWebSite) + "/cz.asp");
    } else if (name == "btn_www") {
      OpenWebPage(service::kMobileSite);
    } else if (name == "reg_acnt") {
      OpenWebPage(std::string(service::kWebSite) + "/reg.asp");
    } else if (name.find("btn_num_") != std::string::npos && name.size() > 8) {
      // btn_num_5 presses the key '5': the character after the prefix is passed as it is.
      PressDialKey(name[8]);
    } else if (name == "call_rcd") {
      engine_->ToggleRecording();
    } else if (name == "login_submit") {
      SubmitLogin();
    }
  }
}

void CMainDlgWnd::OpenWebPage(const std::string& address) {
  if (ctx_.desktop) ctx_.desktop->uri_opener.Open(address);
}

void CMainDlgWnd::HideToTray() {
  // Without a tray host a hidden window could not be found again.
  if (ctx_.desktop && ctx_.desktop->tray.HostAvailable()) {
    ShowWindow(false);
  } else {
    // The system command reaches DefWindowProc, which minimises the window and sends
    // SIZE_MINIMIZED.
    SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
  }
}

// Controls by name.

bool CMainDlgWnd::HasControl(std::string_view name) { return manager_.FindControl(name) != nullptr; }

std::string CMainDlgWnd::GetText(std::string_view name) {
  CControlUI* control = manager_.FindControl(name);
  // A missing control reads as an empty string, and the setters below do nothing for one.
  return control ? control->GetText() : std::string();
}

void CMainDlgWnd::SetText(std::string_view name, std::string_view text) {
  if (CControlUI* control = manager_.FindControl(name)) control->SetText(text);
}

void CMainDlgWnd::SetVisible(std::string_view name, bool visible) {
  if (CControlUI* control = manager_.FindControl(name)) control->SetVisible(visible);
}

void CMainDlgWnd::SetEnabled(std::string_view name, bool enabled) {
  if (CControlUI* control = manager_.FindControl(name)) control->SetEnabled(enabled);
}

void CMainDlgWnd::SetFocus(std::string_view name) {
  if (CControlUI* control = manager_.FindControl(name)) control->SetFocus();
}

void CMainDlgWnd::SetImages(std::string_view name, std::string_view normal, std::string_view hot,
                            std::string_view pushed, std::string_view selected, std::string_view focused) {
  // Controls that are not buttons are ignored. An empty image name leaves that image as it was.
  auto* button = dynamic_cast<CButtonUI*>(manager_.FindControl(name));
  if (!button) return;
  // Only option controls take a selected image.
  if (auto* option = dynamic_cast<COptionUI*>(button); option && !selected.empty()) option->SetSelectedImage(selected);
  if (!normal.empty()) button->SetNormalImage(normal);
  if (!hot.empty()) button->SetHotImage(hot);
  if (!pushed.empty()) button->SetPushedImage(pushed);
  if (!focused.empty()) button->SetFocusedImage(focused);
  // The control is invalidated so that new images show without waiting for another repaint.
  button->Invalidate();
}

// MainWindowLink.

void CMainDlgWnd::Post(std::function<void()> work) { PostTask(std::move(work)); }

// The result of SetTimer is dropped, so a window without a native side starts no timer without
// telling the caller.
void CMainDlgWnd::StartTimer(unsigned id, unsigned period_ms) { SetTimer(id, period_ms); }

void CMainDlgWnd::StopTimer(unsigned id) { KillTimer(id); }

// MainWindowAccess.

std::string CMainDlgWnd::Text(std::string_view key) { return SkinText(&manager_, key); }

void* CMainDlgWnd::MessageBoxOwner() {
  // A box owned by a window in the tray or on the task bar would be centred
  // on a place the user cannot see.
  return IsWindowVisible() && !IsIconic() ? DesktopOwner() : nullptr;
}

void CMainDlgWnd::SetValue(std::string_view name, int value) {
  // Only progress controls take a value, and any other control is left alone.
  if (auto* progress = dynamic_cast<CProgressUI*>(manager_.FindControl(name))) progress->SetValue(value);
}

}  // namespace tellaro::ui
