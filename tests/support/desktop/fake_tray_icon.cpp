/*
 * Keeps the icon's image, tooltip, menu and attention state, and passes clicks and host changes to
 * the program's events only while the icon is added.
 */
#include "support/desktop/fake_tray_icon.h"

namespace tellaro::platform {
namespace {

// The first bytes of every PNG file.
bool LooksLikePng(std::string_view data) { return data.starts_with("\x89PNG\r\n\x1a\n"); }

}  // namespace

bool FakeTrayIcon::Add(std::string_view png, std::string_view tooltip_title, std::string_view tooltip_text) {
  // A second Add, or an image without the PNG signature, fails and leaves the tooltip as it was.
  if (added_ || !SetImage(png)) return false;
  tooltip_title_ = tooltip_title;
  tooltip_text_ = tooltip_text;
  added_ = true;
  // Reports the host as present only when it is, matching HostAvailable, which needs both the icon
  // added and a host.
  if (host_ && events_.host_changed) events_.host_changed(true);
  return true;
}

bool FakeTrayIcon::SetImage(std::string_view png) {
  if (!LooksLikePng(png)) return false;
  image_ = png;
  return true;
}

void FakeTrayIcon::SetToolTip(std::string_view title, std::string_view text) {
  tooltip_title_ = title;
  tooltip_text_ = text;
}

void FakeTrayIcon::Remove() {
  if (!added_) return;
  added_ = false;
  if (host_ && events_.host_changed) events_.host_changed(false);
}

void FakeTrayIcon::Click(int x, int y) {
  if (added_ && events_.activate) events_.activate(x, y);
}

void FakeTrayIcon::MiddleClick(int x, int y) {
  if (added_ && events_.secondary_activate) events_.secondary_activate(x, y);
}

void FakeTrayIcon::RightClick(int x, int y) {
  if (added_ && events_.context_menu) events_.context_menu(x, y);
}

void FakeTrayIcon::ChooseFromMenu(int id) {
  for (const MenuItem& item : menu_) {
    // An id not in the menu, or one that names a separator, sends no command.
    if (item.id == id && !item.separator && added_ && events_.menu_command) events_.menu_command(id);
  }
}

void FakeTrayIcon::SetHost(bool present) {
  // Fires host_changed only when HostAvailable flips, so toggling the host while the icon is
  // removed stays silent.
  const bool before = HostAvailable();
  host_ = present;
  if (HostAvailable() != before && events_.host_changed) events_.host_changed(HostAvailable());
}

}  // namespace tellaro::platform
