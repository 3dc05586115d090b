#pragma once

#include <string>
#include <vector>

namespace tellaro::platform {

// One entry of a popup menu. `text` may mark its access key with '&' ("&Quit");
// "&&" is a literal ampersand.
struct MenuItem {
  int id = 0;
  std::string text;
  bool separator = false;
  bool enabled = true;

  static MenuItem Separator() { return MenuItem{0, {}, true, true}; }
};

// A context menu shown at the pointer.
class PopupMenu {
 public:
  virtual ~PopupMenu() = default;
  // Shows `items` at the pointer and waits until the menu closes. Returns the
  // id of the chosen item, or 0 when the menu was dismissed. `owner` is the
  // window the menu belongs to (GtkWindow*, or nullptr).
  virtual int Track(void* owner, const std::vector<MenuItem>& items) = 0;
};

}  // namespace tellaro::platform
