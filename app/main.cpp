#include <gtk/gtk.h>

#include "app/config_db.h"
#include "app/folders.h"
#include "app/startup.h"
#include "app/system_settings.h"
#include "platform/gtk/gtk_message_box.h"
#include "platform/message_box.h"

int main(int argc, char** argv) {
  using namespace tellaro;
  // The phone takes no options; GTK only sees the display arguments it owns.
  const bool have_display = gtk_init_check(&argc, &argv);
  platform::GtkMessageBox gtk_boxes;
  if (have_display) platform::SetMessageBoxService(&gtk_boxes);

  const StartupFolders folders = PrepareFolders();
  PrepareDataFiles(folders);

  OpenConfigDb(ConfigDbPath(folders.data_folder));
  Settings() = LoadSettings(ConfigDb(), DefaultRecordingFolder());

  platform::SetMessageBoxService(nullptr);
  return 0;
}
