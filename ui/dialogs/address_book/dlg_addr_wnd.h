#pragma once

#include <optional>
#include <string>
#include <vector>

#include "store/config_db.h"
#include "store/address_book_store.h"
#include "ui/dialogs/address_book/address_row.h"
#include "ui/dialogs/main_window_dialer.h"
#include "ui/kit/list.h"
#include "ui/skinned_window.h"

namespace tellaro::dialogs {

// The address book: lists the contacts with their latest call, searches,
// sorts by a column header, adds, edits and deletes contacts, and dials one
// through the main window. Any number may be open; each deletes itself when
// its window is gone.
class CDlgAddrWnd : public ui::SkinnedWindow {
 public:
  static constexpr const char* kLayout = "dlg_addr_cs.xml";

  CDlgAddrWnd(ConfigDatabase& db, MainWindowDialer& dialer);

  // Creates, centres and shows a new address book.
  static CDlgAddrWnd* Open(ConfigDatabase& db, MainWindowDialer& dialer);

  // Refills the list; without a keyword every contact is listed.
  void FillAddressList(AddressSort sort, const std::optional<std::string>& keyword);

  void Notify(kit::TNotifyUI& msg) override;

 protected:
  void InitWindow() override;
  void OnFinalMessage(kit::HWND hwnd) override;
  kit::LRESULT HandleMessage(kit::UINT msg, kit::WPARAM wparam, kit::LPARAM lparam) override;

 private:
  // Timer that removes the confirmed row once its click has been delivered.
  static constexpr kit::UINT kDeleteTimer = 1;

  void OnClick(kit::CControlUI* sender);
  void ShowEntryForm(const Contact& contact);
  enum class EntrySave { kIncomplete, kSaved, kRefused };
  // Stores the entry form unless its name or number is empty.
  EntrySave SaveEntry();
  // Tells the user that the database refused a change, and why.
  void TellNotChanged();
  void ConfirmDelete(kit::CControlUI* sender);
  void DeleteSelectedRow();
  void Redial(kit::CControlUI* sender);
  std::string ControlText(const char* name);
  void SetControlText(const char* name, const std::string& text);

  ConfigDatabase& db_;
  MainWindowDialer& dialer_;
  kit::CListUI* list_ = nullptr;
  // What the list's rows show; a row is built from its contact when it is first needed.
  std::vector<Contact> contacts_;
  AddressRowLinks links_;
};

}  // namespace tellaro::dialogs
