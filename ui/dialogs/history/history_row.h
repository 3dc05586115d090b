#pragma once

#include <string>

#include "store/call_history_store.h"
#include "ui/kit/list_element.h"

namespace tellaro::dialogs {

// Captions of a history row's buttons.
struct HistoryRowButtons {
  std::string redial;
  std::string del;
};

inline constexpr int kCollapsedRowHeight = 25;

// One row of the call history list, collapsed: direction icon and contact
// name, result icon and number, the duration of a connected call; the time
// and the redial and delete buttons show when the row is expanded.
kit::CListContainerElementUI* BuildHistoryRow(const HistoryEntry& entry, const HistoryRowButtons& buttons);

// Shows or hides a row's details and switches its direction icon size.
void ExpandRow(kit::CControlUI* row, bool on);

}  // namespace tellaro::dialogs
