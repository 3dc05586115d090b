#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/popup_menu.h"

struct _DbusmenuServer;
struct _DbusmenuMenuitem;

namespace tellaro::platform {

// A menu published over com.canonical.dbusmenu on the session bus (through
// libdbusmenu-glib), which tray hosts read from a StatusNotifierItem's Menu
// property and show themselves. Runs on the thread whose main context was
// the thread default at construction.
class DbusMenu {
 public:
  // `path`: the object path to publish under; `chosen` is told the id of the
  // entry the user clicks.
  DbusMenu(const std::string& path, std::function<void(int id)> chosen);
  ~DbusMenu();
  DbusMenu(const DbusMenu&) = delete;
  DbusMenu& operator=(const DbusMenu&) = delete;

  // Replaces the entries; hosts are told the layout changed.
  void SetItems(const std::vector<MenuItem>& items);

 private:
  static void OnActivated(_DbusmenuMenuitem* item, unsigned timestamp, void* self);

  _DbusmenuServer* server_ = nullptr;
  _DbusmenuMenuitem* root_ = nullptr;
  std::function<void(int)> chosen_;
};

}  // namespace tellaro::platform
