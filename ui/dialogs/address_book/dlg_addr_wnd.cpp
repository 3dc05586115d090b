/*
 * Runs one address book window over the contact store. InitWindow fills the list sorted by id,
 * header clicks re-sort it, the search button filters it, and the row links edit, delete or redial
 * a contact. Rows are built lazily from contacts_ and links_, which FillAddressList replaces
 * whenever it refills the list. Editing reads the contact back from the row's la_name, la_number
 * and la_id labels, so these names must match the row builder. A confirmed delete waits for a
 * timer, so the row goes only after its click has been handled.
 */
#include "ui/dialogs/address_book/dlg_addr_wnd.h"

#include <malloc.h>

#include <cstdlib>
#include <string_view>

#include "platform/message_box.h"
#include "ui/dialogs/address_book/address_row.h"
#include "ui/dialogs/address_book/dial_number.h"
#include "ui/dialogs/find_child_control.h"
#include "store/lookup_indexes.h"
#include "ui/kit/option.h"
#include "ui/skin_text.h"

namespace tellaro::dialogs {

using namespace tellaro::kit;

namespace {

// The control `levels` parents above `control`.
CControlUI* Ancestor(CControlUI* control, int levels) {
  // Stops at a null parent, so a chain shorter than `levels` gives null.
  for (; control && levels > 0; --levels) control = control->GetParent();
  return control;
}

void Select(CControlUI* control, bool selected) {
  // Controls that are not options, and null, are ignored.
  if (auto* option = dynamic_cast<COptionUI*>(control)) option->Selected(selected);
}

bool IsSelected(CControlUI* control) {
  auto* option = dynamic_cast<COptionUI*>(control);
  // A missing or non-option control counts as unselected.
  return option && option->IsSelected();
}

}  // namespace

CDlgAddrWnd::CDlgAddrWnd(ConfigDatabase& db, MainWindowDialer& dialer)
    : SkinnedWindow(kLayout, true), db_(db), dialer_(dialer) {}

CDlgAddrWnd* CDlgAddrWnd::Open(ConfigDatabase& db, MainWindowDialer& dialer) {
  auto* dialog = new CDlgAddrWnd(db, dialer);
  // The caller gets null when the window cannot be created.
  if (!dialog->Create(nullptr, "Tellaro", ui::kDialogStyle, 0, 0, 0, 800, 400)) return nullptr;
  dialog->CenterWindow();
  dialog->ShowWindow(true);
  return dialog;
}

void CDlgAddrWnd::InitWindow() {
  // list_ stays null without an "addr_list" list, and every list operation checks for that.
  list_ = dynamic_cast<CListUI*>(manager_.FindControl("addr_list"));
  EnsureLookupIndexes(db_);
  FillAddressList(AddressSort::kId, std::nullopt);
}

// Does nothing without a list.
void CDlgAddrWnd::FillAddressList(AddressSort sort, const std::optional<std::string>& keyword) {
  if (!list_) return;
  list_->RemoveAll();
  links_ = {ui::SkinText(&manager_, "uistr_addr_redial"), ui::SkinText(&manager_, "uistr_addr_edit"),
            ui::SkinText(&manager_, "uistr_addr_del")};
  // The row builder indexes contacts_ through `this`, so contacts_ and links_ must not change
  // while the list holds these rows.
  contacts_ = QueryContacts(db_, sort, keyword);
  list_->AddRows(static_cast<int>(contacts_.size()), kAddressRowHeight,
                 [this](int index) { return BuildAddressRow(contacts_[static_cast<std::size_t>(index)], links_); });
}

std::string CDlgAddrWnd::ControlText(const char* name) {
  CControlUI* control = manager_.FindControl(name);
  return control ? control->GetText() : std::string();
}

void CDlgAddrWnd::SetControlText(const char* name, const std::string& text) {
  if (CControlUI* control = manager_.FindControl(name)) {
    control->SetText(text);
    control->Invalidate();
  }
}

void CDlgAddrWnd::Notify(TNotifyUI& msg) {
  if (HandleTitleBarClick(msg)) return;
  if (msg.sType == "headerclick") {
    const std::string& name = msg.pSender->GetName();
    AddressSort sort;
    if (name == "ao_name") sort = AddressSort::kName;
    else if (name == "ao_number") sort = AddressSort::kPhone;
    else if (name == "ao_lastcall") sort = AddressSort::kLastCall;
    else return;
    // The search text goes along as a keyword even when it is empty.
    FillAddressList(sort, ControlText("addr_key"));
  } else if (msg.sType == "click") {
    OnClick(msg.pSender);
  }
}

void CDlgAddrWnd::OnClick(CControlUI* sender) {
  const std::string& name = sender->GetName();
  if (name == "addr_add") {
    ShowEntryForm(Contact{});
  } else if (name == "addr_edit") {
    // The edit link sits in the links box inside the row's box, so two parents up is the box that
    // holds the labels.
    CControlUI* row_box = Ancestor(sender, 2);
    Contact contact;
    if (CControlUI* label = FindChildControl(row_box, "la_name")) contact.name = label->GetText();
    if (CControlUI* label = FindChildControl(row_box, "la_number")) {
      // The contact type comes from the icon prefix and the phone from the text after the icon.
      contact.type = IsInternalNumberText(label->GetText()) ? kContactInternal : kContactOutside;
      contact.phone = NumberAfterIcon(label->GetText());
    }
    // strtoll gives 0 for an empty or non-numeric id.
    if (CControlUI* label = FindChildControl(row_box, "la_id")) contact.id = std::strtoll(label->GetText().c_str(), nullptr, 10);
    ShowEntryForm(contact);
  } else if (name == "addr_apply") {
    const EntrySave saved = SaveEntry();
    // A refused entry stays in its form, so that nothing typed is lost.
    if (saved == EntrySave::kRefused) {
      TellNotChanged();
      return;
    }
    if (CControlUI* panel = manager_.FindControl("addr_edp")) panel->SetVisible(false);
    // An incomplete entry closes the form without saving and without any message.
    if (saved == EntrySave::kSaved) FillAddressList(AddressSort::kId, ControlText("addr_key"));
  } else if (name == "addr_cancel") {
    if (CControlUI* panel = manager_.FindControl("addr_edp")) panel->SetVisible(false);
  } else if (name == "addr_search") {
    FillAddressList(AddressSort::kId, ControlText("addr_key"));
  } else if (name == "addr_del") {
    ConfirmDelete(sender);
  } else if (name == "redial") {
    Redial(sender);
  }
}

void CDlgAddrWnd::ShowEntryForm(const Contact& contact) {
  // An id of 0 or less leaves the field empty, which SaveEntry reads back as 0.
  SetControlText("addr_id", contact.id > 0 ? std::to_string(contact.id) : std::string());
  SetControlText("addr_name", contact.name);
  SetControlText("addr_number", contact.phone);
  const bool internal = contact.type == kContactInternal;
  // Unselect first: selecting a grouped option unselects its siblings.
  Select(manager_.FindControl(internal ? "addr_out" : "addr_in"), false);
  // The outside option is selected unless the contact is internal.
  Select(manager_.FindControl(internal ? "addr_in" : "addr_out"), true);
  if (CControlUI* panel = manager_.FindControl("addr_edp")) panel->SetVisible(true);
}

CDlgAddrWnd::EntrySave CDlgAddrWnd::SaveEntry() {
  Contact contact;
  contact.name = ControlText("addr_name");
  if (contact.name.empty()) return EntrySave::kIncomplete;
  contact.phone = ControlText("addr_number");
  if (contact.phone.empty()) return EntrySave::kIncomplete;
  // Anything other than a selected outside option counts as internal.
  contact.type = IsSelected(manager_.FindControl("addr_out")) ? kContactOutside : kContactInternal;
  contact.id = std::strtoll(ControlText("addr_id").c_str(), nullptr, 10);
  return SaveContact(db_, contact) ? EntrySave::kSaved : EntrySave::kRefused;
}

void CDlgAddrWnd::TellNotChanged() {
  const std::string text = ui::SkinText(&manager_, "uistr_addr_not_changed") + "\n" + ConfigDatabase::LastFailure();
  platform::ShowMessageBox(DesktopOwner(), text, "", platform::kMbOk | platform::kMbIconError);
}

void CDlgAddrWnd::ConfirmDelete(CControlUI* sender) {
  if (!list_) return;
  // From the delete link, three parents up is the list element: link, links box, row box, then
  // row. Selecting that row lets the timer find it.
  list_->SelectItem(list_->GetItemIndex(Ancestor(sender, 3)));
  const std::string text = ui::SkinText(&manager_, "uistr_addr_del_alert");
  if (platform::ShowMessageBox(DesktopOwner(), text, "", platform::kMbYesNo | platform::kMbIconQuestion) ==
      platform::kIdYes) {
    // The row is removed 100 ms later in HandleMessage.
    SetTimer(kDeleteTimer, 100);
  }
}

void CDlgAddrWnd::DeleteSelectedRow() {
  // Killing the timer at once makes it fire only once.
  KillTimer(kDeleteTimer);
  if (!list_) return;
  const int selected = list_->GetCurSel();
  if (CControlUI* row = list_->GetItemAt(selected)) {
    CControlUI* id = FindChildControl(row, "la_id");
    // The row stays while its contact does.
    if (id && !DeleteContact(db_, std::strtoll(id->GetText().c_str(), nullptr, 10))) {
      TellNotChanged();
      return;
    }
  }
  list_->RemoveAt(selected);
}

void CDlgAddrWnd::Redial(CControlUI* sender) {
  CControlUI* number = FindChildControl(Ancestor(sender, 2), "la_number");
  // With the line busy nothing happens and the window stays open.
  if (!number || !dialer_.LineIsFree()) return;
  dialer_.DialThroughMainWindow(NumberAfterIcon(number->GetText()));
  // The window closes once the number has been handed to the main window.
  Close();
}

void CDlgAddrWnd::OnFinalMessage(HWND hwnd) {
  SkinnedWindow::OnFinalMessage(hwnd);
  // The list's rows went with the window: hand their pages back instead of
  // keeping the high-water mark of a long list for the phone's lifetime.
  malloc_trim(0);
}

LRESULT CDlgAddrWnd::HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) {
  // Only the delete timer is handled here; everything else goes to the base window.
  if (msg == WM_TIMER && wparam == kDeleteTimer) {
    DeleteSelectedRow();
    return 0;
  }
  return SkinnedWindow::HandleMessage(msg, wparam, lparam);
}

}  // namespace tellaro::dialogs
