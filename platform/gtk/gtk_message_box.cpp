/*
 * Turns the classic message-box flags into a GTK message dialog. The low nibble picks the buttons
 * and the high nibble the icon and message type. Button labels come from the process-wide texts,
 * with '&' access keys turned into GTK mnemonics. The dialog runs in a nested loop until it is
 * answered, and its GTK response is mapped back to a classic answer code.
 */
#include "platform/gtk/gtk_message_box.h"

#include <gtk/gtk.h>

#include <string>

#include "platform/gtk/desktop_theme.h"
#include "platform/gtk/gtk_popup_menu.h"
#include "text/utf8.h"

namespace tellaro::platform {
namespace {

const char* IconFor(unsigned flags) {
  // Only the icon nibble counts: kMbYesNo | kMbIconQuestion (0x24) masks to 0x20, which gives the
  // question icon.
  switch (flags & 0xF0) {
    case kMbIconError: return "dialog-error";
    case kMbIconQuestion: return "dialog-question";
    case kMbIconWarning: return "dialog-warning";
    case kMbIconInformation: return "dialog-information";
    default: return nullptr;
  }
}

GtkMessageType TypeFor(unsigned flags) {
  switch (flags & 0xF0) {
    case kMbIconError: return GTK_MESSAGE_ERROR;
    case kMbIconQuestion: return GTK_MESSAGE_QUESTION;
    case kMbIconWarning: return GTK_MESSAGE_WARNING;
    case kMbIconInformation: return GTK_MESSAGE_INFO;
    default: return GTK_MESSAGE_OTHER;
  }
}

void AddButton(GtkWidget* dialog, const std::string& text, const char* fallback, gint response) {
  // An empty configured label keeps the stock label passed in, such as "_No".
  const std::string label = text.empty() ? fallback : MnemonicLabel(text::ValidUtf8(text));
  gtk_dialog_add_button(GTK_DIALOG(dialog), label.c_str(), response);
}

// GTK 3 message dialogs no longer show the icon of their kind; the box puts
// it beside the text, where a classic message box has it.
void AddIcon(GtkWidget* dialog, unsigned flags) {
  const char* icon = IconFor(flags);
  if (!icon) return;
  // The icon goes into the box that holds the message area; when that parent is not a box, the
  // dialog stays without an icon.
  GtkWidget* row = gtk_widget_get_parent(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog)));
  if (!GTK_IS_BOX(row)) return;
  GtkWidget* image = gtk_image_new_from_icon_name(icon, GTK_ICON_SIZE_DIALOG);
  gtk_widget_set_valign(image, GTK_ALIGN_START);
  gtk_box_pack_start(GTK_BOX(row), image, FALSE, FALSE, 0);
  // pack_start places the image after the children already packed, so it is moved to the front to
  // sit left of the text.
  gtk_box_reorder_child(GTK_BOX(row), image, 0);
  gtk_widget_show(image);
}

}  // namespace

int GtkMessageBox::Show(void* owner, std::string_view text, std::string_view caption, unsigned flags) {
  UseDesktopTheme();
  const bool yes_no = (flags & 0x0F) == kMbYesNo;
  const std::string body = text::ValidUtf8(text);
  GtkWindow* parent = owner ? GTK_WINDOW(owner) : nullptr;
  GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, TypeFor(flags), GTK_BUTTONS_NONE, "%s",
                                             body.c_str());
  const MessageBoxButtonTexts labels = GetMessageBoxButtonTexts();
  if (yes_no) {
    AddButton(dialog, labels.no, "_No", GTK_RESPONSE_NO);
    AddButton(dialog, labels.yes, "_Yes", GTK_RESPONSE_YES);
  } else {
    AddButton(dialog, labels.ok, "_OK", GTK_RESPONSE_OK);
  }
  AddIcon(dialog, flags);
  gtk_window_set_position(GTK_WINDOW(dialog), parent ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
  gtk_window_set_title(GTK_WINDOW(dialog), text::ValidUtf8(caption).c_str());
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  switch (response) {
    case GTK_RESPONSE_YES: return kIdYes;
    case GTK_RESPONSE_NO: return kIdNo;
    case GTK_RESPONSE_OK: return kIdOk;
    // Closing the dialog with Escape or from the window manager gives a negative response, which
    // counts as No in a yes/no box and as Cancel in any other.
    default: return yes_no ? kIdNo : kIdCancel;
  }
}

}  // namespace tellaro::platform
