/*
 * Asks the user for a local folder in a modal GTK dialog and returns its path, or nothing on
 * cancel. The dialog is created, run and destroyed within one call.
 */
#include "platform/gtk/gtk_folder_chooser.h"

#include <gtk/gtk.h>

#include <string>

#include "platform/gtk/desktop_theme.h"
#include "text/utf8.h"

namespace tellaro::platform {

std::optional<std::string> GtkFolderChooser::Choose(void* owner, std::string_view title,
                                                    std::string_view initial_folder) {
  UseDesktopTheme();
  GtkWidget* dialog = gtk_file_chooser_dialog_new(text::ValidUtf8(title).c_str(), owner ? GTK_WINDOW(owner) : nullptr,
                                                  GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Cancel",
                                                  GTK_RESPONSE_CANCEL, "_Select", GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  gtk_file_chooser_set_create_folders(chooser, TRUE);
  const std::string initial(initial_folder);
  // A starting path that is empty, missing or not a folder is left out, so GTK picks its own
  // starting folder.
  if (!initial.empty() && g_file_test(initial.c_str(), G_FILE_TEST_IS_DIR))
    gtk_file_chooser_set_current_folder(chooser, initial.c_str());
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);

  std::optional<std::string> chosen;
  if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    // The name can be null even after Select; the result is then empty, just as on cancel.
    if (gchar* folder = gtk_file_chooser_get_filename(chooser)) {
      chosen = folder;
      g_free(folder);
    }
  }
  gtk_widget_destroy(dialog);
  return chosen;
}

}  // namespace tellaro::platform
