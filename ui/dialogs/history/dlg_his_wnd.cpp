/*
 * Shows the call history in a list filtered by four options. Selecting an option refills the list,
 * then selects and expands its first row. Rows are built on demand from rows_, and each row reads
 * its full entry from the database when it is built. expanded_ tracks the one expanded row and is
 * reset whenever the list is refilled or a row goes. Clearing and deleting ask first, and the list
 * changes only after the database has accepted the change.
 */
#include "ui/dialogs/history/dlg_his_wnd.h"

#include <malloc.h>

#include <cstdlib>
#include <string>

#include "platform/message_box.h"
#include "ui/dialogs/find_child_control.h"
#include "ui/dialogs/history/history_row.h"
#include "store/lookup_indexes.h"
#include "ui/kit/option.h"
#include "ui/skin_text.h"

namespace tellaro::dialogs {

using namespace tellaro::kit;

namespace {

// The count text: the first "%d" of the skin's format replaced by `count`.
std::string CountText(std::string format, int count) {
  // Only the first "%d" is replaced, so "Calls: %d" with 5 gives "Calls: 5". A format without "%d"
  // is returned unchanged.
  const std::size_t at = format.find("%d");
  if (at != std::string::npos) format.replace(at, 2, std::to_string(count));
  return format;
}

// The filter options above the list, each with the calls it shows.
struct FilterOption {
  const char* name;
  HistoryFilter filter;
};
constexpr FilterOption kFilterOptions[] = {{"his_type_all", HistoryFilter::kAll},
                                           {"his_type_dialed", HistoryFilter::kDialed},
                                           {"his_type_answered", HistoryFilter::kAnswered},
                                           {"his_type_missed", HistoryFilter::kMissed}};

bool AskYesNo(CWindowWnd& owner, const std::string& text) {
  // Only the Yes answer counts as agreement.
  return platform::ShowMessageBox(owner.DesktopOwner(), text, "", platform::kMbYesNo | platform::kMbIconQuestion) ==
         platform::kIdYes;
}

}  // namespace

CDlgHisWnd::CDlgHisWnd(ConfigDatabase& db, MainWindowDialer& dialer)
    : SkinnedWindow(kLayout, true), db_(db), dialer_(dialer) {}

CDlgHisWnd* CDlgHisWnd::Open(ConfigDatabase& db, MainWindowDialer& dialer) {
  auto* dialog = new CDlgHisWnd(db, dialer);
  if (!dialog->Create(nullptr, "Tellaro", ui::kDialogStyle, 0, 0, 0, 800, 400)) return nullptr;
  dialog->CenterWindow();
  dialog->ShowWindow(true);
  return dialog;
}

void CDlgHisWnd::InitWindow() {
  // list_ stays null without a "his_list" list, and the list methods check for that.
  list_ = dynamic_cast<CListUI*>(manager_.FindControl("his_list"));
  EnsureLookupIndexes(db_);
  // The listener is registered already, so this fills the list.
  if (auto* all = dynamic_cast<COptionUI*>(manager_.FindControl("his_type_all"))) all->Selected(true);
}

void CDlgHisWnd::FillHistoryList(HistoryFilter filter) {
  // Reset before the early return, so no pointer to a removed row survives.
  expanded_ = nullptr;
  if (!list_) return;
  list_->RemoveAll();
  buttons_ = {ui::SkinText(&manager_, "uistr_redial"), ui::SkinText(&manager_, "uistr_del")};
  rows_ = QueryHistoryRows(db_, filter);
  const int count = static_cast<int>(rows_.size());
  list_->AddRows(count, kCollapsedRowHeight, [this](int index) {
    return BuildHistoryRow(ReadHistoryEntry(db_, rows_[static_cast<std::size_t>(index)]), buttons_);
  });
  // On an empty list GetItemAt(0) is null and no row is expanded.
  list_->SelectItem(0);
  if (CControlUI* first = list_->GetItemAt(0)) {
    expanded_ = first;
    ExpandRow(first, true);
  }
  ShowHistoryCount(count);
}

void CDlgHisWnd::ShowHistoryCount(int count) {
  if (CControlUI* label = manager_.FindControl("his_count")) {
    label->SetText(CountText(ui::SkinText(&manager_, "uistr_his_cnt_pre"), count));
    label->Invalidate();
  }
}

bool CDlgHisWnd::IsOptionSelected(const char* name) const {
  auto* option = dynamic_cast<COptionUI*>(manager_.FindControl(name));
  return option && option->IsSelected();
}

void CDlgHisWnd::ClearHistory() {
  if (!AskYesNo(*this, ui::SkinText(&manager_, "uistr_his_clear"))) return;
  // The first selected option decides which calls are deleted.
  for (const FilterOption& option : kFilterOptions) {
    if (!IsOptionSelected(option.name)) continue;
    // The list keeps showing what the database still holds.
    if (!tellaro::ClearHistory(db_, option.filter)) {
      TellNotChanged();
      return;
    }
    break;
  }
  // After the clear the list is emptied without a new query, and the count shows 0.
  if (list_) list_->RemoveAll();
  rows_.clear();
  expanded_ = nullptr;
  ShowHistoryCount(0);
}

void CDlgHisWnd::Notify(TNotifyUI& msg) {
  if (HandleTitleBarClick(msg)) return;
  if (msg.sType == "itemclick" || msg.sType == "itemactivate") {
    OnItemClick(msg.pSender);
  } else if (msg.sType == "selectchanged") {
    for (const FilterOption& option : kFilterOptions) {
      if (msg.pSender->GetName() == option.name) FillHistoryList(option.filter);
    }
  } else if (msg.sType == "click") {
    OnClick(msg.pSender);
  }
}

void CDlgHisWnd::OnItemClick(CControlUI* row) {
  // Ignores senders that are not items of this list.
  if (!list_ || list_->GetItemIndex(row) < 0) return;
  // The previously expanded row is collapsed first, so only one row is expanded at a time.
  if (expanded_) ExpandRow(expanded_, false);
  ExpandRow(row, true);
  expanded_ = row;
}

void CDlgHisWnd::OnClick(CControlUI* sender) {
  const std::string& name = sender->GetName();
  if (name == "his_clear") ClearHistory();
  else if (name == "btn_redial") Redial(sender);
  else if (name == "btn_del") ConfirmDelete(sender);
}

void CDlgHisWnd::Redial(CControlUI* sender) {
  // From the redial button, three parents up is the row's box that holds "call_num".
  CControlUI* row_box = sender->GetParent() ? sender->GetParent()->GetParent() : nullptr;
  row_box = row_box ? row_box->GetParent() : nullptr;
  CControlUI* number = FindChildControl(row_box, "call_num");
  if (!number || !dialer_.LineIsFree()) return;
  // The number label's text is dialed as it stands, with no icon to strip.
  dialer_.DialThroughMainWindow(number->GetText());
  Close();
}

void CDlgHisWnd::ConfirmDelete(CControlUI* sender) {
  if (!list_) return;
  // The row that holds the button is the one to delete, whatever the
  // keyboard selected meanwhile.
  CControlUI* row = sender;
  while (row && list_->GetItemIndex(row) < 0) row = row->GetParent();
  if (row) list_->SelectItem(list_->GetItemIndex(row));
  // The row is removed 100 ms later in HandleMessage.
  if (AskYesNo(*this, ui::SkinText(&manager_, "uistr_call_his_del"))) SetTimer(kDeleteTimer, 100);
}

void CDlgHisWnd::DeleteSelectedRow() {
  KillTimer(kDeleteTimer);
  if (!list_) return;
  const int selected = list_->GetCurSel();
  if (CControlUI* row = list_->GetItemAt(selected)) {
    // The delete button's user data holds the call's id, which strtoll reads as 0 when it is not
    // numeric.
    CControlUI* del = FindChildControl(row, "btn_del");
    // The row stays while its call does.
    if (del && !DeleteHistoryEntry(db_, std::strtoll(del->GetUserData().c_str(), nullptr, 10))) {
      TellNotChanged();
      return;
    }
  }
  // The removed row may be the expanded one.
  expanded_ = nullptr;
  list_->RemoveAt(selected);
  // The count is taken from the rows that remain.
  ShowHistoryCount(list_->GetCount());
}

void CDlgHisWnd::TellNotChanged() {
  const std::string text = ui::SkinText(&manager_, "uistr_his_not_changed") + "\n" + ConfigDatabase::LastFailure();
  platform::ShowMessageBox(DesktopOwner(), text, "", platform::kMbOk | platform::kMbIconError);
}

void CDlgHisWnd::OnFinalMessage(HWND hwnd) {
  SkinnedWindow::OnFinalMessage(hwnd);
  // The list's rows went with the window: hand their pages back instead of
  // keeping the high-water mark of a long list for the phone's lifetime.
  malloc_trim(0);
}

LRESULT CDlgHisWnd::HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) {
  // Only the delete timer is handled here; everything else goes to the base window.
  if (msg == WM_TIMER && wparam == kDeleteTimer) {
    DeleteSelectedRow();
    return 0;
  }
  return SkinnedWindow::HandleMessage(msg, wparam, lparam);
}

}  // namespace tellaro::dialogs
