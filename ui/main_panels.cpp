// The main window's panels: login form, dial display, recent calls, line
// selection, hang-up, keyboard and level sliders.
#include "store/account_row.h"
#include "store/call_history.h"
#include "store/config_db.h"
#include "store/system_settings.h"
#include "text/utf8.h"
#include "tellaro/service_config.h"
#include "ui/dial_keys.h"
#include "ui/kit/combo.h"
#include "ui/kit/list_element.h"
#include "ui/kit/option.h"
#include "ui/main_dlg_wnd.h"

namespace tellaro::ui {

using namespace kit;

namespace {

// Upper bound handed to text::Utf8Truncate for the login fields and for each recent-call item, so
// neither the form nor the list takes longer texts.
constexpr std::size_t kFieldChars = 63;
// How many numbers RecentNumbers is asked for when the recent-call list is rebuilt.
constexpr int kRecentCalls = 10;

// Joined as host, colon, port, so it compares as a whole string with the reg_srv saved in the
// account row.
std::string BuiltInRegistrar() {
  return std::string(service::kRegistrarHost) + ":" + std::to_string(service::kRegistrarPort);
}

}  // namespace

// The server list is set to its first entry only when the saved registrar is the built-in one;
// otherwise it keeps its current choice. The remember box is ticked only when both name and
// password are saved, and is never unticked here.
void CMainDlgWnd::FillLoginForm() {
  const AccountRow& row = Account();
  SetText("login_uname", text::Utf8Truncate(row.reg_user, kFieldChars));
  SetText("login_upwd", text::Utf8Truncate(row.reg_pwd, kFieldChars));
  if (row.reg_srv == BuiltInRegistrar()) {
    if (auto* servers = dynamic_cast<CComboUI*>(manager_.FindControl("srv_list"))) servers->SelectItem(0);
  }
  if (!row.reg_user.empty() && !row.reg_pwd.empty()) {
    if (auto* remember = dynamic_cast<COptionUI*>(manager_.FindControl("login_rmbpwd"))) remember->Selected(true);
  }
}

// The stored login is forgotten in the database before the fields are emptied; the server list and
// remember box then go back to the state a fresh form has.
void CMainDlgWnd::ClearLogin() {
  ForgetLogin(ConfigDb());
  SetText("login_uname", "");
  SetText("login_upwd", "");
  if (auto* servers = dynamic_cast<CComboUI*>(manager_.FindControl("srv_list"))) servers->SelectItem(0);
  if (auto* remember = dynamic_cast<COptionUI*>(manager_.FindControl("login_rmbpwd"))) remember->Selected(true);
}

void CMainDlgWnd::SubmitLogin() {
  login_submitted_ = true;
  // A missing remember box counts as not ticked; login_submitted_ is set before the engine gets
  // the form.
  auto* remember = dynamic_cast<COptionUI*>(manager_.FindControl("login_rmbpwd"));
  engine_->LoginSubmit(GetText("login_uname"), GetText("login_upwd"), remember && remember->IsSelected());
}

// An empty number leaves the recent-call list showing instead of an empty display; the engine then
// works with whatever dial text it now holds.
void CMainDlgWnd::DialNumber(const std::string& number) {
  ShowDialDisplay(!number.empty());
  engine_->SetDialText(number);
  DialOrAnswer();
}

void CMainDlgWnd::DialOrAnswer() {
  // The focus moves to the dial button only when the engine reports that it placed or answered a
  // call.
  if (engine_->MakeOrAnswerCall()) SetFocus("btn_dial");
}

void CMainDlgWnd::PressDialKey(char key) {
  // The display is revealed only for a key the engine accepted.
  if (engine_->PressDialKey(key)) ShowDialDisplay(true);
}

void CMainDlgWnd::ShowPhoneLink(const std::string& number) {
  // The number is ignored while the engine is missing or the current line is busy, so a call's own
  // number is not overwritten.
  if (!number.empty() && engine_ && !engine_->CurrentLineBusy()) {
    engine_->SetDialText(number);
    ShowDialDisplay(true);
  }
  // A hidden window is centred first; one already on screen keeps its place.
  if (!IsWindowVisible()) CenterWindow();
  ShowWindow(true, true);
  SeenByUser();
}

// The recent-call list and the dial display share one spot: exactly one of them is visible.
void CMainDlgWnd::ShowDialDisplay(bool number_visible) {
  SetVisible("last_callhis_list", !number_visible);
  SetVisible("edit_dialnum", number_visible);
}

void CMainDlgWnd::ReloadRecentCalls() {
  auto* list = dynamic_cast<CComboUI*>(manager_.FindControl("last_callhis_list"));
  if (!list) return;
  // Items are rebuilt from scratch; each new element is handed to the list through Add.
  list->RemoveAll();
  for (const std::string& number : RecentNumbers(ConfigDb(), kRecentCalls)) {
    auto* item = new CListLabelElementUI();
    item->SetText(text::Utf8Truncate(number, kFieldChars));
    list->Add(item);
  }
}

void CMainDlgWnd::PickRecentCall() {
  auto* list = dynamic_cast<CComboUI*>(manager_.FindControl("last_callhis_list"));
  if (!list) return;
  // With no current selection GetItemAt yields no item and nothing is picked.
  if (CControlUI* item = list->GetItemAt(list->GetCurSel())) engine_->PickNumber(item->GetText());
}

void CMainDlgWnd::TakeCallerNumber() {
  if (engine_->CurrentLineBusy()) return;
  // The number is the notice up to its first space, e.g. "12345 calling" gives "12345"; a notice
  // without a space is taken whole.
  const std::string notice = GetText("stat_callin");
  // The line may tell of the sound instead of a caller.
  if (text::Utf8Length(notice) < 2 || notice == Text("uistr_snd_away")) return;
  const std::string number = notice.substr(0, notice.find(' '));
  SetText("stat_callin", "");
  engine_->SetDialText(number);
  ShowDialDisplay(true);
}

void CMainDlgWnd::SelectLine(int line_number) {
  const std::string name = "line_" + std::to_string(line_number);
  auto* option = dynamic_cast<COptionUI*>(manager_.FindControl(name));
  // Selecting the option below notifies "selectchanged" again; one run is enough.
  if (!option || selecting_line_) return;
  // Guards against the nested "selectchanged" that option->Selected raises, and is cleared only at
  // the end of this method.
  selecting_line_ = true;
  // The engine keeps the typed number and goes through hold and resume before the option is
  // marked; CurrentLine is read only after these calls.
  engine_->SaveDialNumber();
  engine_->HoldLine();
  engine_->ResumeLine();
  option->Selected(true);
  // Both timers stop first and restart only when the selected line carries a call, so an idle line
  // shows no clock or meter.
  KillTimer(sip::kCallClockTimer);
  KillTimer(sip::kLevelMeterTimer);
  const sip::LineState line = engine_->CurrentLine();
  // kInvalidId means no call on this line: the status is emptied and the recent-call list returns.
  if (line.call_id == stack::kInvalidId) {
    engine_->ClearDialText();
    SetText("stat_callout", "");
    ShowDialDisplay(false);
  } else {
    engine_->SetDialText(line.number);
    SetText("stat_callout", LineStatusText(line.status));
    ShowDialDisplay(true);
    // The call clock ticks once a second and the level meter every 100 ms.
    SetTimer(sip::kCallClockTimer, 1000);
    SetTimer(sip::kLevelMeterTimer, 100);
  }
  selecting_line_ = false;
}

void CMainDlgWnd::HangUp() {
  // The window's display, timers and meters are reset before the engine ends the call on the line.
  ReloadRecentCalls();
  ShowDialDisplay(false);
  KillTimer(sip::kCallClockTimer);
  KillTimer(sip::kLevelMeterTimer);
  // Both meters drop to zero so they do not keep the last measured level.
  SetValue("mic_detect", 0);
  SetValue("spk_detect", 0);
  engine_->StopKeyTone();
  engine_->ClearDialText();
  SetText("stat_callout", "");
  engine_->HangUpLine();
}

bool CMainDlgWnd::OnDialKey(unsigned virtual_key, bool shift) {
  const DialKeyAction action = MapDialKey(virtual_key, shift);
  switch (action.kind) {
    case DialKeyAction::kBackspace:
      // After a backspace the display is hidden once the dial text is empty.
      if (engine_->Backspace()) ShowDialDisplay(!engine_->DialText().empty());
      break;
    case DialKeyAction::kDial:
      DialOrAnswer();
      break;
    case DialKeyAction::kHangUp:
      HangUp();
      break;
    case DialKeyAction::kDigit:
      PressDialKey(action.digit);
      break;
    case DialKeyAction::kSwallow:
    case DialKeyAction::kNone:
      break;
  }
  // The caller learns from action.consumed whether the key was taken; kSwallow and kNone do
  // nothing here, and the flag decides for them as well.
  return action.consumed;
}

void CMainDlgWnd::ApplySliderLevel(CControlUI* slider, int value) {
  // The settings keep the level as an 8-bit value, while the engine receives the int as given.
  const auto level = static_cast<std::uint8_t>(value);
  // Only the two named sliders are handled; any other slider changes nothing.
  if (slider->GetName() == "slider_mic") {
    engine_->SetMicrophoneLevel(value);
    Settings().snd_rx_level = level;
  } else if (slider->GetName() == "slider_spk") {
    engine_->SetSpeakerLevel(value);
    Settings().snd_tx_level = level;
  }
}

}  // namespace tellaro::ui
