// The main window's call alerts on the desktop: the notification of a call
// that rings, with Answer and Decline, the one of a missed call, and the
// tray icon asking for attention meanwhile.
#include "store/address_book_store.h"
#include "ui/kit/resources.h"
#include "ui/main_dlg_wnd.h"

namespace tellaro::ui {

std::string CMainDlgWnd::CallerText(std::string_view number) {
  const std::string name = ContactNameOf(ConfigDb(), number);
  return name.empty() ? std::string(number) : name + " " + std::string(number);
}

void CMainDlgWnd::CallRings(std::string_view number) {
  call_ringing_ = true;
  if (!ctx_.desktop) return;
  ctx_.desktop->notifier.ShowIncomingCall(
      {Text("uistr_call_incoming"), CallerText(number), Text("uistr_notify_answer"), Text("uistr_notify_decline")});
  ctx_.desktop->tray.SetAttention(true, kit::ReadResource("callin.png").value_or(""));
}

void CMainDlgWnd::CallStoppedRinging(std::string_view number, bool missed) {
  call_ringing_ = false;
  if (!ctx_.desktop) return;
  ctx_.desktop->notifier.WithdrawIncomingCall();
  if (missed) {
    missed_call_unseen_ = true;
    ctx_.desktop->notifier.ShowMissedCall({Text("uistr_notify_missed"), CallerText(number), "", ""});
  } else if (!missed_call_unseen_) {
    ctx_.desktop->tray.SetAttention(false);
  }
}

void CMainDlgWnd::SeenByUser() {
  if (!missed_call_unseen_) return;
  missed_call_unseen_ = false;
  if (ctx_.desktop && !call_ringing_) ctx_.desktop->tray.SetAttention(false);
}

void CMainDlgWnd::OnCallAction(platform::CallAction action) {
  switch (action) {
    case platform::CallAction::kAnswer:
      // A late click must not dial the number the display still shows.
      if (call_ringing_) DialOrAnswer();
      break;
    case platform::CallAction::kDecline:
      if (call_ringing_) HangUp();
      break;
    case platform::CallAction::kOpen:
      if (!IsWindowVisible()) CenterWindow();
      ShowWindow(true, true);
      SeenByUser();
      break;
  }
}

}  // namespace tellaro::ui
