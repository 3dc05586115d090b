#pragma once

#include "platform/desktop.h"
#include "support/desktop/fake_notifier.h"
#include "support/desktop/fake_tray_icon.h"
#include "support/desktop/fixed_work_area.h"
#include "support/desktop/memory_autostart.h"
#include "support/desktop/recording_uri_opener.h"
#include "support/desktop/scripted_folder_chooser.h"
#include "support/desktop/scripted_message_box.h"
#include "support/desktop/scripted_popup_menu.h"

namespace tellaro::platform {

// The services for tests without a display: every one a fake that the test
// scripts and inspects through the public members.
struct HeadlessDesktop {
  ScriptedMessageBox message_box;
  FakeTrayIcon tray;
  FakeNotifier notifier;
  ScriptedPopupMenu popup_menu;
  RecordingUriOpener uri_opener;
  ScriptedFolderChooser folder_chooser;
  MemoryAutostart autostart;
  FixedWorkArea work_area;

  Desktop Services() {
    return {message_box, tray, notifier, popup_menu, uri_opener, folder_chooser, autostart, work_area};
  }
};

}  // namespace tellaro::platform
