#pragma once

#include <vector>

#include "store/config_db.h"
#include "store/call_history_store.h"
#include "ui/dialogs/history/history_row.h"
#include "ui/dialogs/main_window_dialer.h"
#include "ui/kit/list.h"
#include "ui/skinned_window.h"

namespace tellaro::dialogs {

// The call history: calls newest first under one of four filters, one row
// expanded at a time with its time and buttons, redial through the main
// window, delete one call or clear what the filter shows. Any number may be
// open; each deletes itself when its window is gone.
class CDlgHisWnd : public ui::SkinnedWindow {
 public:
  static constexpr const char* kLayout = "dlg_his_cs.xml";

  CDlgHisWnd(ConfigDatabase& db, MainWindowDialer& dialer);

  // Creates, centres and shows a new call history.
  static CDlgHisWnd* Open(ConfigDatabase& db, MainWindowDialer& dialer);

  // Refills the list and the count; the first row comes expanded.
  void FillHistoryList(HistoryFilter filter);
  void ShowHistoryCount(int count);
  // After confirmation, deletes what the selected filter covers and empties the list.
  void ClearHistory();

  void Notify(kit::TNotifyUI& msg) override;

 protected:
  void InitWindow() override;
  void OnFinalMessage(kit::HWND hwnd) override;
  kit::LRESULT HandleMessage(kit::UINT msg, kit::WPARAM wparam, kit::LPARAM lparam) override;

 private:
  // Timer that removes the confirmed row once its click has been delivered.
  static constexpr kit::UINT kDeleteTimer = 1;

  void OnClick(kit::CControlUI* sender);
  void OnItemClick(kit::CControlUI* row);
  void ConfirmDelete(kit::CControlUI* sender);
  void DeleteSelectedRow();
  // Tells the user that the database refused a change, and why.
  void TellNotChanged();
  void Redial(kit::CControlUI* sender);
  bool IsOptionSelected(const char* name) const;

  ConfigDatabase& db_;
  MainWindowDialer& dialer_;
  kit::CListUI* list_ = nullptr;
  kit::CControlUI* expanded_ = nullptr;
  // The list's rows; a row reads its call and is built when it is first needed.
  std::vector<HistoryRowKey> rows_;
  HistoryRowButtons buttons_;
};

}  // namespace tellaro::dialogs
