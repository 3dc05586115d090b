#pragma once

#include "platform/dbus/desktop_notifier.h"
#include "platform/dbus/sni_tray_icon.h"
#include "platform/desktop.h"
#include "platform/gtk/gdk_work_area.h"
#include "platform/gtk/gio_uri_opener.h"
#include "platform/gtk/gtk_folder_chooser.h"
#include "platform/gtk/gtk_message_box.h"
#include "platform/gtk/gtk_popup_menu.h"
#include "platform/xdg_autostart.h"

namespace tellaro::platform {

// The services of a real session: GTK dialogs and menus, the tray and
// notifications over the session bus, XDG autostart. Create after
// gtk_init(), on the UI thread.
class GtkDesktop {
 public:
  GtkDesktop() = default;
  GtkDesktop(const GtkDesktop&) = delete;
  GtkDesktop& operator=(const GtkDesktop&) = delete;

  Desktop Services() {
    return {message_box_, tray_, notifier_, popup_menu_, uri_opener_, folder_chooser_, autostart_, work_area_};
  }

 private:
  GtkMessageBox message_box_;
  SniTrayIcon tray_;
  DesktopNotifier notifier_;
  GtkPopupMenu popup_menu_;
  GioUriOpener uri_opener_;
  GtkFolderChooser folder_chooser_;
  XdgAutostart autostart_;
  GdkWorkArea work_area_;
};

}  // namespace tellaro::platform
