// The settings dialog's accounts page: the one SIP account, edited in memory
// and on the running stack. Nothing here writes the database.
#include <cstdlib>

#include "text/utf8.h"
#include "platform/message_box.h"
#include "ui/dialogs/settings/dlg_cfg_wnd.h"
#include "ui/dialogs/settings/markup_safe.h"
#include "ui/kit/combo.h"
#include "ui/kit/edit.h"
#include "ui/kit/list_element.h"
#include "ui/skin_text.h"

namespace tellaro::dialogs {

using namespace tellaro::kit;

namespace {

// Field limits of the page, in characters.
constexpr std::size_t kHostChars = 31;
constexpr std::size_t kPortChars = 7;
constexpr std::size_t kUserChars = 31;
constexpr std::size_t kPasswordChars = 31;
constexpr std::size_t kTimeoutChars = 7;

// Wraps the status text in the skin's font and link markup after passing it through MarkupSafe.
std::string StatusMarkup(std::string_view status) { return "{a}{f 3}" + MarkupSafe(status) + "{/f}{/a}"; }

// The registrar goes into SIP URIs as host:port, so only a plain host name or
// IPv4 address and a port number 1..65535 are taken.
bool IsPlainHost(std::string_view host) {
  // An empty host passes here; ApplyAccount rejects it earlier with its emptiness check.
  for (char c : host) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

bool IsPortNumber(std::string_view port) {
  // Five digits at most, so the value stays under 100000 and fits a long. "65536" passes the
  // length test and fails the range, "0" fails the range, and "080" gives 80 and passes.
  if (port.empty() || port.size() > 5) return false;
  long value = 0;
  for (char c : port) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value >= 1 && value <= 65535;
}

}  // namespace

void CDlgCfgWnd::FillAccountList() {
  auto* list = Find<CComboUI>("acnt_list");
  if (!list) return;
  list->RemoveAll();
  const AccountRow& account = ctx_.account;
  // With no stored server the list stays empty, which NewAccount and ApplyAccount read as room for
  // an account.
  if (account.reg_srv.empty()) return;
  std::string text = MarkupSafe(account.auth_user) + "@" + MarkupSafe(account.reg_srv);
  if (account.is_default) text += " (*)";
  auto* row = new CListLabelElementUI;
  row->SetUserData("0");
  row->SetText(text);
  list->Add(row);
}

void CDlgCfgWnd::ShowAccount(CControlUI* row) {
  // Only the row tagged "0" by FillAccountList is shown; std::atoi also gives 0 for text with no
  // leading number.
  if (!row || std::atoi(row->GetUserData().c_str()) != 0) return;
  const AccountRow& account = ctx_.account;
  // A stored server without a port shows whole in the host field.
  const std::size_t colon = account.reg_srv.find(':');
  SetTextOf("acnt_srv", account.reg_srv.substr(0, colon));
  SetTextOf("acnt_port", colon == std::string::npos ? std::string() : account.reg_srv.substr(colon + 1));
  SetTextOf("acnt_name", account.reg_user);
  SetTextOf("acnt_pwd", account.reg_pwd);
  SetTextOf("acnt_timeout", account.reg_timeout);
  SetChecked("acnt_enabled", account.is_enable);
  SetTextOf("acnt_reg_stat", StatusMarkup(account.GetStatus().text));
  // Marks the form as editing the existing account, so ApplyAccount replaces it instead of adding
  // one.
  acnt_editing_ = true;
}

void CDlgCfgWnd::NewAccount() {
  auto* list = Find<CComboUI>("acnt_list");
  // Only one account fits; while a row is listed, the form is left as it is.
  if (list && list->GetCount() >= 1) {
    Message(ui::SkinText(&manager_, "uistr_acnt_add_limit"), platform::kMbIconInformation);
    return;
  }
  // Clears the form to a port of 8060 and a timeout of 60, and sends the next ApplyAccount down
  // the add path.
  acnt_editing_ = false;
  SetTextOf("acnt_srv", "");
  SetTextOf("acnt_port", "8060");
  SetTextOf("acnt_name", "");
  SetTextOf("acnt_pwd", "");
  SetTextOf("acnt_timeout", "60");
  SetTextOf("acnt_reg_stat", "");
  SetChecked("acnt_enabled", true);
  if (CControlUI* host = Find("acnt_srv")) host->SetFocus();
}

bool CDlgCfgWnd::ApplyAccount() {
  auto* list = Find<CComboUI>("acnt_list");
  if (!list) return false;
  // Each field is cut to its limit in UTF-8 characters before the checks, so a 7-character port
  // still fails IsPortNumber.
  const std::string host = text::Utf8Truncate(TextOf("acnt_srv"), kHostChars);
  const std::string port = text::Utf8Truncate(TextOf("acnt_port"), kPortChars);
  const std::string user = text::Utf8Truncate(TextOf("acnt_name"), kUserChars);
  const std::string password = text::Utf8Truncate(TextOf("acnt_pwd"), kPasswordChars);
  const std::string timeout = text::Utf8Truncate(TextOf("acnt_timeout"), kTimeoutChars);
  // Returns false without a message when a required field is empty or the host or port is not
  // plain; the password may be empty.
  if (host.empty() || port.empty() || user.empty() || timeout.empty()) return false;
  if (!IsPlainHost(host) || !IsPortNumber(port)) return false;

  int selected = 0;
  if (acnt_editing_) {
    selected = list->GetCurSel();
    // With no row selected nothing changes, yet true comes back.
    if (selected < 0) return true;
    // The old registration is removed from the stack and its id reset to -1 before the new fields
    // are written. The account is then re-added only if it is enabled.
    telephony_->ChangeAccount([&](AccountRow& account) {
      telephony_->RemoveAccount(account.acc_id);
      account.acc_id = -1;
    });
  } else {
    if (list->GetCount() >= 1) {
      Message(ui::SkinText(&manager_, "uistr_acnt_add_limit"), platform::kMbIconInformation);
      return false;
    }
    if (!ctx_.account.reg_srv.empty()) return true;
  }

  const bool enabled = IsChecked("acnt_enabled");
  const std::string status = ctx_.main_window.Text(enabled ? "uistr_acnt_registering" : "uistr_acnt_disabled");
  telephony_->ChangeAccount([&](AccountRow& account) {
    account.reg_user = user;
    account.auth_user = user;
    account.reg_pwd = password;
    account.reg_srv = host + ":" + port;
    account.reg_timeout = timeout;
    account.is_enable = enabled;
    account.SetOnline(false);
    if (enabled) {
      // If the add fails (-1), acc_id keeps its prior value (-1 on the edit path), and the status
      // still shows the registering text.
      const int id = telephony_->AddAccount();
      if (id != -1) {
        account.acc_id = id;
        if (account.is_default) ctx_.current_account = 0;
      }
    }
    account.SetStatusText(status);
  });

  FillAccountList();
  list->SelectItem(selected);
  // With its one row listed, the account also becomes the outgoing one; SetOutgoingAccount reports
  // an error if the stack gave it no id.
  if (list->GetCount() == 1) SetOutgoingAccount();
  return true;
}

void CDlgCfgWnd::SetOutgoingAccount() {
  auto* list = Find<CComboUI>("acnt_list");
  if (!list || list->GetCurSel() < 0) return;
  const int selected = list->GetCurSel();
  if (std::atoi(SelectedRowData("acnt_list").c_str()) < 0) return;
  // An account the stack holds no id for (-1), as after a disabled or failed add, cannot be made
  // the outgoing account.
  if (ctx_.account.acc_id == -1) {
    Message(ui::SkinText(&manager_, "uistr_acnt_def_err"), platform::kMbIconInformation);
    return;
  }
  ctx_.account.is_default = false;
  ctx_.current_account = 0;
  ctx_.account.is_default = true;
  FillAccountList();
  list->SelectItem(selected);
}

void CDlgCfgWnd::DeleteAccount() {
  auto* list = Find<CComboUI>("acnt_list");
  if (!list || list->GetCurSel() < 0) return;
  const int answer = platform::ShowMessageBox(DesktopOwner(), ui::SkinText(&manager_, "uistr_acnt_del"), "",
                                              platform::kMbYesNo | platform::kMbIconQuestion);
  if (answer != platform::kIdYes) return;
  if (std::atoi(SelectedRowData("acnt_list").c_str()) < 0) return;
  // The stack's registration is removed first, while acc_id still names it, and only then is the
  // row cleared.
  telephony_->ChangeAccount([&](AccountRow& account) {
    telephony_->RemoveAccount(account.acc_id);
    account.Clear();
  });
  FillAccountList();
  list->SelectItem(0);
}

void CDlgCfgWnd::RefreshAccountStatus() {
  auto* list = Find<CComboUI>("acnt_list");
  // Runs every second from the account status timer; with no selected row the status field is
  // emptied.
  if (!list || list->GetCurSel() < 0) {
    SetTextOf("acnt_reg_stat", "");
    return;
  }
  if (std::atoi(SelectedRowData("acnt_list").c_str()) < 0) return;
  SetTextOf("acnt_reg_stat", StatusMarkup(ctx_.account.GetStatus().text));
}

}  // namespace tellaro::dialogs
