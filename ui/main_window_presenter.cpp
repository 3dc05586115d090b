// What the main window shows of the engine's events: the skin's texts, the
// indicators' images and the boxes.
#include <string>

#include "platform/message_box.h"
#include "ui/skin_text_format.h"
#include "store/account_row.h"
#include "store/system_settings.h"
#include "ui/main_dlg_wnd.h"

namespace tellaro::ui {
namespace {

// Status and skin key go one to one; kNone and any value outside the switch give "", which
// LineStatusText turns into empty text without a lookup.
std::string_view LineStatusKey(sip::LineStatus status) {
  switch (status) {
    case sip::LineStatus::kNone: return "";
    case sip::LineStatus::kPlacing: return "uistr_call_process";
    case sip::LineStatus::kTrying: return "uistr_call_tring";
    case sip::LineStatus::kIncoming: return "uistr_call_incoming";
    case sip::LineStatus::kEarlyMedia: return "uistr_call_tone";
    case sip::LineStatus::kRinging: return "uistr_call_ring";
    case sip::LineStatus::kConnecting: return "uistr_call_connecting";
    case sip::LineStatus::kConnected: return "uistr_call_connected";
  }
  return "";
}

std::string_view QuestionKey(sip::StartupQuestion question) {
  switch (question) {
    // This is the only question known; any other value yields "".
    case sip::StartupQuestion::kOtherSipPort: return "uistr_dbrun";
  }
  return "";
}

}  // namespace

std::string CMainDlgWnd::LineStatusText(sip::LineStatus status) {
  const std::string_view key = LineStatusKey(status);
  // An empty key returns empty text instead of asking the skin for the "" key.
  return key.empty() ? std::string() : Text(key);
}

void CMainDlgWnd::PhoneStarted() {
  SetValue("slider_mic", Settings().snd_rx_level);
  SetValue("slider_spk", Settings().snd_tx_level);
  ReloadRecentCalls();
  SelectLine(1);
  SetFocus("edit_dialnum");
}

void CMainDlgWnd::RegistrationChanged(const sip::RegistrationEvent& event) {
  using sip::RegistrationFailure;
  // The skin text gets the SIP status code filled in and becomes the account's status text, which
  // the tray tool tip shows through GetStatus.
  const auto set_status = [&](std::string_view key) {
    Account().SetStatusText(FormatSkinText(Text(key), std::to_string(event.status_code)));
  };
  switch (event.state) {
    // While registering, the submit button is disabled; only a failure below enables it again.
    case sip::RegistrationState::kRegistering:
      SetEnabled("login_submit", false);
      SetText("login_status", Text("uistr_acnt_registering"));
      return;
    // Online only sets the account status; the login panel's own texts stay as they are.
    case sip::RegistrationState::kOnline: set_status("uistr_acnt_online"); return;
    case sip::RegistrationState::kFailed: break;
  }
  std::string_view login_key = "uistr_login_failed";
  switch (event.failure) {
    // Too-long credentials return early, so only the login status line changes and the submit
    // button keeps its state.
    case RegistrationFailure::kCredentialsTooLong: SetText("login_status", Text("uistr_login_too_long")); return;
    case RegistrationFailure::kForbidden:
    case RegistrationFailure::kNotFound:
      // A 401 or 404 also changes the login text to the wrong-credentials one.
      set_status(event.failure == RegistrationFailure::kForbidden ? "uistr_acnt_401" : "uistr_acnt_404");
      login_key = "uistr_login_wrong";
      break;
    case RegistrationFailure::kNoAnswer:
      // Timeouts and other failures touch the account status only for an enabled account, but they
      // still re-enable the button below.
      if (event.account_enabled) set_status("uistr_acnt_timeout");
      break;
    case RegistrationFailure::kNone:
    case RegistrationFailure::kOther:
      if (event.account_enabled) set_status("uistr_acnt_retry_code");
      break;
  }
  SetEnabled("login_submit", true);
  SetText("login_status", Text(login_key));
}

// Only stored here; the status tick turns it into the balance label.
void CMainDlgWnd::BalanceKnown(std::string_view amount) { balance_ = amount; }

void CMainDlgWnd::DialTextChanged(std::string_view text) { SetText("edit_dialnum", text); }

void CMainDlgWnd::LineChanged(const sip::LineState& line) { SetText("stat_callout", LineStatusText(line.status)); }

// A line without its option in the layout is skipped. The normal, hot and focused states share one
// image; pushed is left as it is.
void CMainDlgWnd::LineIndicatorChanged(int line_number, sip::LineIndicator kind) {
  const std::string name = "line_" + std::to_string(line_number);
  if (!HasControl(name)) return;
  std::string_view selected;
  std::string_view normal;
  switch (kind) {
    case sip::LineIndicator::kIdle:
      selected = "iconbutton_down.bmp";
      normal = "iconbutton_hot.bmp";
      break;
    case sip::LineIndicator::kActive:
      selected = "iconbutton_down_do.bmp";
      normal = "iconbutton_hot_do.bmp";
      break;
    case sip::LineIndicator::kConnected:
      selected = "iconbutton_down_con.bmp";
      normal = "iconbutton_hot_con.bmp";
      break;
  }
  SetImages(name, normal, normal, "", selected, normal);
}

void CMainDlgWnd::CallArrived(std::string_view number, bool line_was_free) {
  ShowWindow(true);
  // A free line shows the display with the caller notice; a busy one gets the missed-call text
  // instead, and the window is shown in both cases.
  if (line_was_free) {
    ShowDialDisplay(true);
    SetText("stat_callin", FormatSkinText(Text("uistr_call_callin"), number));
  } else {
    SetText("stat_callin", FormatSkinText(Text("uistr_call_missing"), number));
  }
}

void CMainDlgWnd::CallConnected(bool on_current_line) {
  const std::string incoming = Text("uistr_call_str_ci");
  // An empty marker is skipped because find("") would match every notice.
  if (!incoming.empty() && GetText("stat_callin").find(incoming) != std::string::npos) SetText("stat_callin", "");
  // The meters are zeroed only for the line on screen.
  if (on_current_line) {
    SetValue("mic_detect", 0);
    SetValue("spk_detect", 0);
  }
}

void CMainDlgWnd::CallEnded(const sip::CallEnd& end) {
  if (end.on_current_line) {
    SetText("stat_callout", end.ended_for_silence ? Text("uistr_call_no_media") : "");
    ReloadRecentCalls();
    ShowDialDisplay(false);
  }
  if (end.line_was_this_calls) {
    // The caller's notice turns into a missed call's.
    const std::string incoming = Text("uistr_call_str_ci");
    const std::string notice = GetText("stat_callin");
    if (incoming.empty() || notice.find(incoming) == std::string::npos) return;
    // The number before the first space is kept and the missed-call text replaces the rest, e.g.
    // "12345 incoming" becomes "12345 " plus that text.
    SetText("stat_callin", notice.substr(0, notice.find(' ')) + " " + Text("uistr_call_str_ms"));
  }
}

void CMainDlgWnd::RecordingChanged(bool on) {
  // The hot image shows the other state, hinting what a click would do; the selected and focused
  // images are left unchanged.
  if (on) {
    SetImages("call_rcd", "rcd_start.png", "rcd_stop.png", "rcd_start.png", "", "");
  } else {
    SetImages("call_rcd", "rcd_stop.png", "rcd_start.png", "rcd_stop.png", "", "");
  }
  SetVisible("rcd_stat", on);
}

void CMainDlgWnd::Tell(sip::Notice notice, std::string_view detail) {
  switch (notice) {
    case sip::Notice::kSoundAway: SetText("stat_callin", Text("uistr_snd_away")); break;
    case sip::Notice::kSoundBack:
      // The status line forgets the sound's absence, and only that.
      if (const std::string away = Text("uistr_snd_away"); GetText("stat_callin") == away) SetText("stat_callin", "");
      break;
    // The engine's detail goes on a second line of the notification.
    case sip::Notice::kHistoryNotSaved: ShowNotice(Text("uistr_his_not_saved") + "\n" + std::string(detail)); break;
    case sip::Notice::kAccountNotSaved: ShowNotice(Text("uistr_acnt_not_saved") + "\n" + std::string(detail)); break;
    // A recording file error gets a box owned by the main window instead of a passing
    // notification.
    case sip::Notice::kRecordingFileError: ShowErrorBox(Text("uistr_rcd_file_err")); break;
  }
}

void CMainDlgWnd::StartupFailed(sip::StartupError error) {
  std::string text;
  switch (error) {
    // Only the STUN failure uses a skin text; the other errors use fixed English texts.
    case sip::StartupError::kStunFailed: text = Text("uistr_stun_err"); break;
    case sip::StartupError::kStackInit: text = "first init error!"; break;
    case sip::StartupError::kSipPort: text = "sip port init error!"; break;
    case sip::StartupError::kMediaPort: text = "rtp port init error!"; break;
    case sip::StartupError::kStackStart: text = "sip start error!"; break;
  }
  // Before the window shows: owned by nothing.
  platform::ShowMessageBox(nullptr, text, "ERROR", platform::kMbOk | platform::kMbIconError);
}

bool CMainDlgWnd::AskAtStartup(sip::StartupQuestion question) {
  // Any answer other than kIdNo counts as yes.
  return platform::ShowMessageBox(nullptr, Text(QuestionKey(question)), "",
                                  platform::kMbYesNo | platform::kMbIconQuestion) != platform::kIdNo;
}

void CMainDlgWnd::ShowErrorBox(std::string_view text) {
  // An error icon with no yes/no buttons; the return value is not used.
  platform::ShowMessageBox(MessageBoxOwner(), text, "", platform::kMbIconError);
}

}  // namespace tellaro::ui
