/*
 * Answers each popup menu in a test by recording it, then returning the next queued id if an
 * enabled, non-separator item carries it, and 0 otherwise.
 */
#include "support/desktop/scripted_popup_menu.h"

#include <algorithm>

namespace tellaro::platform {

int ScriptedPopupMenu::Track(void* owner, const std::vector<MenuItem>& items) {
  shown_.push_back({owner, items});
  if (choices_.empty()) return 0;
  const int id = choices_.front();
  choices_.pop_front();
  const bool choosable = std::any_of(items.begin(), items.end(), [id](const MenuItem& item) {
    return !item.separator && item.enabled && item.id == id;
  });
  return choosable ? id : 0;
}

}  // namespace tellaro::platform
