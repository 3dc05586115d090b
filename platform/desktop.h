#pragma once

#include "platform/autostart.h"
#include "platform/folder_chooser.h"
#include "platform/message_box.h"
#include "platform/notifier.h"
#include "platform/popup_menu.h"
#include "platform/tray_icon.h"
#include "platform/uri_opener.h"
#include "platform/work_area.h"

namespace tellaro::platform {

// Every desktop service the program uses, as one set that windows are handed.
// GtkDesktop and HeadlessDesktop own the two real sets.
struct Desktop {
  MessageBoxService& message_box;
  TrayIcon& tray;
  Notifier& notifier;
  PopupMenu& popup_menu;
  UriOpener& uri_opener;
  FolderChooser& folder_chooser;
  AutostartService& autostart;
  WorkAreaService& work_area;
};

}  // namespace tellaro::platform
