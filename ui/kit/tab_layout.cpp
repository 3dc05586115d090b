/*
 * Shows only the page at current_ (-1 when none) and hides the rest, keeping that index pointing
 * at the same page as pages are inserted, removed or selected.
 */
#include "ui/kit/tab_layout.h"

#include "ui/kit/attribute_values.h"

namespace tellaro::kit {

std::string_view CTabLayoutUI::GetClass() const { return "TabLayoutUI"; }

bool CTabLayoutUI::AddAt(CControlUI* control, int index) {
  if (!CContainerUI::AddAt(control, index)) return false;
  // Example: inserting at 1 while page 2 shows moves current_ to 3, so the same page stays shown.
  if (current_ >= index && current_ >= 0) ++current_;
  // Until a page is selected, the page landing at the selectedid index becomes current.
  if (current_ < 0 && GetItemIndex(control) == initial_) current_ = GetItemIndex(control);
  control->SetVisible(GetItemIndex(control) == current_);
  return true;
}

bool CTabLayoutUI::RemoveAt(int index) {
  if (!CContainerUI::RemoveAt(index)) return false;
  if (index == current_) {
    current_ = -1;
    // Removing the shown page selects the one that slid into its place, or the new last page: with
    // pages 0 to 2 showing 2, removing 2 selects 1.
    if (GetCount() > 0) SelectItem(index < GetCount() ? index : GetCount() - 1);
  } else if (index < current_) {
    --current_;
  }
  return true;
}

void CTabLayoutUI::RemoveAll() {
  current_ = -1;
  CContainerUI::RemoveAll();
}

bool CTabLayoutUI::SelectItem(int index) {
  if (index < 0 || index >= GetCount()) return false;
  current_ = index;
  for (int i = 0; i < GetCount(); ++i) GetItemAt(i)->SetVisible(i == index);
  NeedUpdate();
  Invalidate();
  return true;
}

void CTabLayoutUI::SetAttribute(std::string_view name, std::string_view value) {
  if (name == "selectedid") {
    initial_ = ParseInt(value);
    // With no pages yet, the index waits in initial_ and AddAt applies it.
    if (GetCount() > 0) SelectItem(initial_);
  } else {
    CContainerUI::SetAttribute(name, value);
  }
}

}  // namespace tellaro::kit
