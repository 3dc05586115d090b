#pragma once

#include <deque>
#include <vector>

#include "platform/popup_menu.h"

namespace tellaro::platform {

// Popup menus for tests: records every menu shown and answers with queued
// choices (0, dismissed, when none is queued). A queued id that is not an
// enabled item of the menu is answered as a dismissal, as a user could not
// have chosen it.
class ScriptedPopupMenu final : public PopupMenu {
 public:
  struct Shown {
    void* owner;
    std::vector<MenuItem> items;
  };

  int Track(void* owner, const std::vector<MenuItem>& items) override;

  void QueueChoice(int id) { choices_.push_back(id); }
  const std::vector<Shown>& shown() const { return shown_; }

 private:
  std::deque<int> choices_;
  std::vector<Shown> shown_;
};

}  // namespace tellaro::platform
