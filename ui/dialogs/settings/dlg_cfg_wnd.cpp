// The settings dialog's window: start, page navigation, the dispatch of
// notifications to the pages, the two timers and closing. Each page lives in
// its own cfg_*_page.cpp.
#include "ui/dialogs/settings/dlg_cfg_wnd.h"

#include "platform/message_box.h"
#include "ui/kit/list.h"
#include "ui/kit/option.h"
#include "ui/kit/tab_layout.h"

namespace tellaro::dialogs {

using namespace tellaro::kit;

namespace {

// Set from a dialog's start until it is closed, so only one exists.
bool cfg_dlg_open = false;

}  // namespace

// Takes ownership of the telephony interface; the single-instance flag is set later in InitDialog,
// not here.
CDlgCfgWnd::CDlgCfgWnd(SettingsDialogContext context, std::unique_ptr<TelephonySettings> stack)
    : SkinnedWindow(kLayout, true), ctx_(std::move(context)), telephony_(std::move(stack)) {}

CDlgCfgWnd::~CDlgCfgWnd() {
  // A window that never got its close message (its creation failed, or the
  // process is ending) must not keep the next one from opening.
  cfg_dlg_open = false;
}

bool CDlgCfgWnd::IsOpen() { return cfg_dlg_open; }

// Returns nullptr while another dialog is open or when Create fails; otherwise returns the shown
// window.
CDlgCfgWnd* CDlgCfgWnd::Open(SettingsDialogContext context, std::unique_ptr<TelephonySettings> stack) {
  if (cfg_dlg_open) return nullptr;
  auto* dialog = new CDlgCfgWnd(std::move(context), std::move(stack));
  if (!dialog->Create(nullptr, "Tellaro", ui::kMainWindowStyle, 0, 0, 0, kWidth, kHeight)) return nullptr;
  dialog->CenterWindow();
  dialog->ShowWindow(true);
  return dialog;
}

void CDlgCfgWnd::InitWindow() { InitDialog(); }

void CDlgCfgWnd::InitDialog() {
  // The single-instance flag is set here, once the window is being initialised.
  cfg_dlg_open = true;
  acnt_editing_ = false;
  hw_testing_ = false;
  snd_dev_table_ = telephony_->SoundDevices();
  if (auto* pages = Find<CListUI>("cfg_basic_list")) {
    pages->SelectItem(0);
    pages->Invalidate();
  }
  FillAccountList();
  if (auto* accounts = Find<IListOwnerUI>("acnt_list")) accounts->SelectItem(0);
  // Account status refreshes every 1000 ms and the level meters every 300 ms; both timers arrive
  // in HandleMessage.
  SetTimer(kAccountStatusTimer, 1000);
  SetTimer(kLevelMeterTimer, 300);
  // The software page shows first, with its start flags and codec lists filled from the stored
  // settings.
  SelectPage(kPageSoftware);
  SelectStoredStartFlags();
  FillAdvancedPage();
  FillCodecLists(ctx_.settings.codec);
}

void CDlgCfgWnd::SelectPage(int page) {
  if (auto* tabs = Find<CTabLayoutUI>("tab_cfg")) tabs->SelectItem(page);
}

void CDlgCfgWnd::SelectStoredStartFlags() {
  SetChecked("sys_autostart", ctx_.settings.autostart);
  SetChecked("sys_hidestart", ctx_.settings.hidestart);
}

void CDlgCfgWnd::Notify(TNotifyUI& msg) {
  CControlUI* sender = msg.pSender;
  if (!sender) return;
  const std::string& name = sender->GetName();
  // windowinit is ignored, since setup runs from InitWindow.
  if (msg.sType == "windowinit") return;
  if (msg.sType == "valuechanged") {
    if (name == "slider_mic" || name == "slider_spk") ChangeLevel(sender);
  } else if (msg.sType == "itemclick" || msg.sType == "itemactivate") {
    OnPageRow(name);
  } else if (msg.sType == "itemselect") {
    if (name == "acnt_list") {
      auto* list = dynamic_cast<CContainerUI*>(sender);
      auto* owner = dynamic_cast<IListOwnerUI*>(sender);
      // The row at the list's current selection is handed over; ShowAccount ignores a null row.
      if (list && owner) ShowAccount(list->GetItemAt(owner->GetCurSel()));
    } else if (name == "mic_list" || name == "spk_list") {
      ChangeDevices();
    }
  } else if (msg.sType == "click") {
    // Clicks go to the title bar first and reach the page buttons only when it does not take them.
    if (!HandleTitleBarClick(msg)) OnClick(sender);
  }
}

void CDlgCfgWnd::OnPageRow(const std::string& name) {
  if (name == "cfg_basic_acnt") {
    SelectPage(kPageAccount);
  } else if (name == "cfg_basic_hw") {
    SelectPage(kPageHardware);
  } else if (name == "cfg_basic_adv") {
    SelectPage(kPageAdvanced);
    // Leaving for the advanced or software page stops the loop-back test.
    SetHardwareTest(false);
  } else if (name == "cfg_basic_sys") {
    SelectPage(kPageSoftware);
    SetHardwareTest(false);
    // Returning to the software page resets both start check boxes to the stored values and then
    // applies the page. That also stores and applies the current in-use codec order.
    SelectStoredStartFlags();
    ApplySystemPage();
  } else if (name == "cfg_basic_tmp") {
    SelectPage(kPageCallerNumber);
  }
}

void CDlgCfgWnd::OnClick(CControlUI* sender) {
  const std::string& name = sender->GetName();
  auto* basic_list = Find<CListUI>("cfg_basic_list");
  auto* adv_list = Find<CListUI>("cfg_adv_list");
  // cfg_basic and cfg_adv swap which navigation list is visible, select its first row and show the
  // matching first page.
  if (name == "cfg_basic") {
    if (adv_list) adv_list->SetVisible(false);
    if (basic_list) {
      basic_list->SetVisible(true);
      basic_list->SelectItem(0);
    }
    SelectPage(kPageSoftware);
    SetHardwareTest(false);
  } else if (name == "cfg_adv") {
    if (basic_list) basic_list->SetVisible(false);
    if (adv_list) {
      adv_list->SetVisible(true);
      adv_list->SelectItem(0);
    }
    SelectPage(kPageHardware);
    // The device lists are read again from the stack each time the advanced list is opened.
    FillDeviceLists();
  } else if (name == "acnt_apply") {
    ApplyAccount();
  } else if (name == "acnt_outgoing") {
    SetOutgoingAccount();
  } else if (name == "acnt_new") {
    NewAccount();
  } else if (name == "acnt_del") {
    DeleteAccount();
  } else if (name == "hw_test") {
    SetHardwareTest(!hw_testing_);
  } else if (name == "rcd_path_bro") {
    OpenRecordFolder();
  } else if (name == "rcd_path_sel") {
    ChooseRecordFolder();
  } else if (name == "adv_apply") {
    ApplyAdvancedPage();
  } else if (name == "sys_apply") {
    ApplySystemPage();
  } else if (name == "tmp_apply") {
    ApplyCallerNumber();
  } else if (name == "btn_cd_up" || name == "btn_cd_down" || name == "btn_cd_add" || name == "btn_cd_remove") {
    MoveCodec(name);
  }
}

LRESULT CDlgCfgWnd::HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) {
  // On close the flag is cleared and the loop-back test stopped. The message then falls through to
  // the base class, so the window still closes.
  if (msg == WM_CLOSE) {
    cfg_dlg_open = false;
    SetHardwareTest(false);
  } else if (msg == WM_TIMER && wparam == kAccountStatusTimer) {
    // This window's own timer messages are handled here and not passed on.
    RefreshAccountStatus();
    return 0;
  } else if (msg == WM_TIMER && wparam == kLevelMeterTimer) {
    RefreshLevelMeters();
    return 0;
  }
  return SkinnedWindow::HandleMessage(msg, wparam, lparam);
}

std::string CDlgCfgWnd::TextOf(std::string_view name) const {
  CControlUI* control = manager_.FindControl(name);
  // A control that is not found reads as empty, which the pages' required-field checks then
  // reject.
  return control ? control->GetText() : std::string();
}

void CDlgCfgWnd::SetTextOf(std::string_view name, std::string_view text) {
  if (CControlUI* control = manager_.FindControl(name)) {
    control->SetText(text);
    // Invalidate makes the new text repaint.
    control->Invalidate();
  }
}

bool CDlgCfgWnd::IsChecked(std::string_view name) const {
  auto* option = Find<COptionUI>(name);
  // A control that is not found counts as unchecked.
  return option && option->IsSelected();
}

void CDlgCfgWnd::SetChecked(std::string_view name, bool checked) {
  if (auto* option = Find<COptionUI>(name)) option->Selected(checked);
}

void CDlgCfgWnd::Message(std::string_view text, unsigned icon) {
  platform::ShowMessageBox(DesktopOwner(), text, "", icon);
}

std::string CDlgCfgWnd::SelectedRowData(std::string_view list_name) const {
  auto* list = Find<CContainerUI>(list_name);
  auto* owner = dynamic_cast<IListOwnerUI*>(list);
  // Returns empty when the list is not found, is not a list owner, or has no row at the selection.
  // Callers pass the result to std::atoi, which gives 0 for an empty string, so such a case counts
  // as row 0.
  if (!list || !owner) return {};
  CControlUI* row = list->GetItemAt(owner->GetCurSel());
  return row ? row->GetUserData() : std::string();
}

}  // namespace tellaro::dialogs
