#include "platform/gtk/gtk_message_box.h"

#include <gtk/gtk.h>

#include <string>

#include "platform/gtk/desktop_theme.h"

namespace tellaro::platform {
namespace {

GtkMessageType TypeFor(unsigned flags) {
  switch (flags & 0xF0) {
    case kMbIconError: return GTK_MESSAGE_ERROR;
    case kMbIconQuestion: return GTK_MESSAGE_QUESTION;
    case kMbIconWarning: return GTK_MESSAGE_WARNING;
    case kMbIconInformation: return GTK_MESSAGE_INFO;
    default: return GTK_MESSAGE_OTHER;
  }
}

}  // namespace

int GtkMessageBox::Show(void* owner, std::string_view text, std::string_view caption, unsigned flags) {
  UseDesktopTheme();
  const bool yes_no = (flags & 0x0F) == kMbYesNo;
  const std::string body(text);
  GtkWidget* dialog = gtk_message_dialog_new(owner ? GTK_WINDOW(owner) : nullptr, GTK_DIALOG_MODAL,
                                             TypeFor(flags), yes_no ? GTK_BUTTONS_YES_NO : GTK_BUTTONS_OK,
                                             "%s", body.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), std::string(caption).c_str());
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  switch (response) {
    case GTK_RESPONSE_YES: return kIdYes;
    case GTK_RESPONSE_NO: return kIdNo;
    case GTK_RESPONSE_OK: return kIdOk;
    default: return yes_no ? kIdNo : kIdCancel;
  }
}

}  // namespace tellaro::platform
