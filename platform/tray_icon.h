#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/popup_menu.h"

namespace tellaro::platform {

// What the user did to the tray icon. Coordinates are the screen point the
// desktop reports (0,0 when it reports none).
struct TrayEvents {
  std::function<void(int x, int y)> activate = nullptr;            // primary click
  std::function<void(int x, int y)> secondary_activate = nullptr;  // middle click
  std::function<void(int x, int y)> context_menu = nullptr;        // right click: show a PopupMenu
  // An entry of the menu given with SetMenu, which the host showed itself.
  std::function<void(int id)> menu_command = nullptr;
  // The desktop's tray host appeared or went away; see TrayIcon::HostAvailable.
  // The first answer after Add is told even when it is "no host", so that a
  // window started hidden can show itself.
  std::function<void(bool available)> host_changed = nullptr;
};

// An icon in the desktop's notification area.
class TrayIcon {
 public:
  virtual ~TrayIcon() = default;

  virtual void SetEvents(TrayEvents events) = 0;
  // Shows the icon. `png` is the image as PNG bytes (square, any size).
  // Returns false when the image cannot be decoded or the icon cannot be
  // published at all.
  virtual bool Add(std::string_view png, std::string_view tooltip_title, std::string_view tooltip_text) = 0;
  virtual bool SetImage(std::string_view png) = 0;
  virtual void SetToolTip(std::string_view title, std::string_view text) = 0;
  // Asks for the user's attention (a call rings, or one was missed) with
  // `png` as the icon the host may show meanwhile; false goes back to the
  // plain icon.
  virtual void SetAttention(bool attention, std::string_view png = {}) = 0;
  // The menu a host may show from the icon on its own, without asking for
  // the context menu; empty for none.
  virtual void SetMenu(const std::vector<MenuItem>& items) = 0;
  virtual void Remove() = 0;
  virtual bool Added() const = 0;

  // True while a tray host shows the icon, so hiding the main window leaves
  // the user a way back. When false, minimise instead of hiding.
  virtual bool HostAvailable() const = 0;
};

}  // namespace tellaro::platform
