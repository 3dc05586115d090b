/*
 * Drives the GTK versions of the popup menu, folder chooser, work area and URI opener on the
 * private X display, acting on their windows from main-loop timeouts the way a user would. Track
 * and Choose run their own loops until answered, so each test first queues a WhenReady poll that
 * finds the menu or dialog and then activates, cancels or accepts it; the call under test returns
 * only after that. VisibleToplevel, OpenMenu and ItemLabelled search GTK's live windows and menu
 * children, so they see only what is shown at that moment.
 */
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/gtk/gdk_work_area.h"
#include "platform/gtk/gio_uri_opener.h"
#include "platform/gtk/gtk_folder_chooser.h"
#include "platform/gtk/gtk_popup_menu.h"
#include "private_display.h"

namespace tellaro::platform {
namespace {

using testing::PrivateDisplay;

// Runs `action` from the main loop as soon as `ready` finds what it needs,
// as a user would act once a menu or dialog is on screen.
void WhenReady(std::function<GtkWidget*()> ready, std::function<void(GtkWidget*)> action) {
  // Held on the heap so both functions outlive this call; the destroy notify deletes it once the
  // source returns G_SOURCE_REMOVE.
  struct Pending {
    std::function<GtkWidget*()> ready;
    std::function<void(GtkWidget*)> action;
  };
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, 20,
      [](gpointer data) -> gboolean {
        auto* pending = static_cast<Pending*>(data);
        GtkWidget* widget = pending->ready();
        // Nothing to act on yet, so the source polls again in 20 ms.
        if (!widget) return G_SOURCE_CONTINUE;
        pending->action(widget);
        return G_SOURCE_REMOVE;
      },
      new Pending{std::move(ready), std::move(action)}, [](gpointer data) { delete static_cast<Pending*>(data); });
}

// The visible top-level of type `type`, if any.
GtkWidget* VisibleToplevel(GType type) {
  GtkWidget* found = nullptr;
  // With several visible matches the last one in GTK's list wins, since the loop never stops
  // early.
  GList* windows = gtk_window_list_toplevels();
  for (GList* it = windows; it; it = it->next)
    if (G_TYPE_CHECK_INSTANCE_TYPE(it->data, type) && gtk_widget_get_visible(GTK_WIDGET(it->data)))
      found = GTK_WIDGET(it->data);
  g_list_free(windows);
  return found;
}

// The menu shown by Track: the child of the visible popup window.
GtkWidget* OpenMenu() {
  GtkWidget* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* it = windows; it; it = it->next) {
    GtkWidget* window = GTK_WIDGET(it->data);
    // Track's menu lives in a popup-type window, and an unmapped one is a menu already closed, so
    // it is skipped; this lets a test expect nullptr once Track has returned.
    if (gtk_window_get_window_type(GTK_WINDOW(window)) != GTK_WINDOW_POPUP || !gtk_widget_get_mapped(window)) continue;
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(window));
    if (child && GTK_IS_MENU(child)) found = child;
  }
  g_list_free(windows);
  return found;
}

// The non-separator item of `menu` whose label equals `label`, or nullptr; labels are matched in
// GTK's mnemonic form, so the item given as "退出(&Q)" is found as "退出(_Q)".
GtkWidget* ItemLabelled(GtkWidget* menu, const std::string& label) {
  GtkWidget* found = nullptr;
  GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList* it = items; it; it = it->next)
    if (GTK_IS_MENU_ITEM(it->data) && !GTK_IS_SEPARATOR_MENU_ITEM(it->data) &&
        label == gtk_menu_item_get_label(GTK_MENU_ITEM(it->data)))
      found = GTK_WIDGET(it->data);
  g_list_free(items);
  return found;
}

class GtkServicesTest : public ::testing::Test {
 protected:
  // Every test needs GTK running on the private Xvfb server, which PrivateDisplay starts on first
  // use and keeps for the whole process.
  void SetUp() override { ASSERT_TRUE(PrivateDisplay::Ready()) << "no X server for the GTK tests"; }

  // Ids 300 to 303 around a separator, with ampersand mnemonics and non-ASCII text, so a test sees
  // both how labels are converted and which id comes back.
  const std::vector<MenuItem> items_ = {{300, "配置(&C)"}, {301, "充值"}, {302, "&About", false, false},
                                        MenuItem::Separator(), {303, "退出(&Q)"}};
};

TEST_F(GtkServicesTest, PopupMenuReturnsTheChosenItem) {
  std::vector<std::string> labels;
  WhenReady(&OpenMenu, [&](GtkWidget* menu) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList* it = children; it; it = it->next)
      labels.push_back(GTK_IS_SEPARATOR_MENU_ITEM(it->data) ? "-" : gtk_menu_item_get_label(GTK_MENU_ITEM(it->data)));
    g_list_free(children);
    // Activating with force_deactivate TRUE closes the menu and emits the item's activate, which
    // is what makes Track return 303.
    gtk_menu_shell_activate_item(GTK_MENU_SHELL(menu), ItemLabelled(menu, "退出(_Q)"), TRUE);
  });
  GtkPopupMenu popup;
  EXPECT_EQ(popup.Track(nullptr, items_), 303);
  // Order is kept, the separator shows up as a separator item, and each '&' has become '_'.
  EXPECT_EQ(labels, (std::vector<std::string>{"配置(_C)", "充值", "_About", "-", "退出(_Q)"}));
  // Track has closed its menu by the time it returns.
  EXPECT_EQ(OpenMenu(), nullptr);
}

TEST_F(GtkServicesTest, PopupMenuDismissedReturnsZero) {
  // Cancelling closes the menu without activating an item, so Track reports 0.
  WhenReady(&OpenMenu, [](GtkWidget* menu) { gtk_menu_shell_cancel(GTK_MENU_SHELL(menu)); });
  GtkPopupMenu popup;
  EXPECT_EQ(popup.Track(nullptr, items_), 0);

  // Owned by a window, too.
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_show(window);
  WhenReady(&OpenMenu, [](GtkWidget* menu) {
    gtk_menu_shell_activate_item(GTK_MENU_SHELL(menu), ItemLabelled(menu, "配置(_C)"), TRUE);
  });
  // Owned by a shown top-level window, Track still shows the menu and returns the chosen id, 300.
  EXPECT_EQ(popup.Track(window, items_), 300);
  gtk_widget_destroy(window);
}

TEST_F(GtkServicesTest, PopupMenuShowsOnceAnotherClientLetsGoOfThePointer) {
  // A second connection to the display stands in for a panel that holds
  // the pointer while it handles the click on the tray icon.
  GdkDisplay* panel = gdk_display_open(gdk_display_get_name(gdk_display_get_default()));
  ASSERT_NE(panel, nullptr);
  // A 10 × 10 input-only, override-redirect window off-screen at (-100, -100): never visible, yet
  // a window the pointer can be grabbed on.
  GdkWindowAttr attributes{};
  attributes.x = -100;
  attributes.y = -100;
  attributes.width = 10;
  attributes.height = 10;
  attributes.window_type = GDK_WINDOW_TEMP;
  attributes.wclass = GDK_INPUT_ONLY;
  attributes.override_redirect = TRUE;
  GdkWindow* grabber = gdk_window_new(gdk_screen_get_root_window(gdk_display_get_default_screen(panel)), &attributes,
                                      GDK_WA_X | GDK_WA_Y | GDK_WA_NOREDIR);
  gdk_window_show(grabber);
  GdkSeat* panel_seat = gdk_display_get_default_seat(panel);
  ASSERT_EQ(gdk_seat_grab(panel_seat, grabber, GDK_SEAT_CAPABILITY_ALL_POINTING, FALSE, nullptr, nullptr, nullptr,
                          nullptr),
            GDK_GRAB_SUCCESS);
  gdk_display_flush(panel);
  // After 300 ms the panel lets go, and the flush sends the ungrab at once; Track has to outlast
  // the grab and still show the menu.
  g_timeout_add(300, [](gpointer seat) -> gboolean {
    gdk_seat_ungrab(static_cast<GdkSeat*>(seat));
    gdk_display_flush(gdk_seat_get_display(static_cast<GdkSeat*>(seat)));
    return G_SOURCE_REMOVE;
  }, panel_seat);

  WhenReady(&OpenMenu, [](GtkWidget* menu) {
    gtk_menu_shell_activate_item(GTK_MENU_SHELL(menu), ItemLabelled(menu, "充值"), TRUE);
  });
  GtkPopupMenu popup;
  EXPECT_EQ(popup.Track(nullptr, items_), 301);
  // Torn down only after Track, so the grab window and its connection outlive the ungrab timeout.
  gdk_window_destroy(grabber);
  gdk_display_close(panel);
}

TEST_F(GtkServicesTest, FolderChooserReturnsTheChosenFolder) {
  // A fresh temporary folder holding one subfolder with a non-ASCII name; both are removed at the
  // end.
  gchar* made = g_dir_make_tmp("tellaro-chooser-XXXXXX", nullptr);
  ASSERT_NE(made, nullptr);
  const std::string folder = made;
  g_free(made);
  const std::string inner = folder + "/录音";
  ASSERT_EQ(g_mkdir(inner.c_str(), 0700), 0);

  // The dialog reads folders asynchronously: act on what it shows, as a user would.
  std::string shown_first;
  WhenReady(
      [] {
        // The dialog counts as ready only once it reports a current folder; `current` is only
        // tested against null here.
        GtkWidget* dialog = VisibleToplevel(GTK_TYPE_FILE_CHOOSER_DIALOG);
        gchar* current = dialog ? gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(dialog)) : nullptr;
        g_free(current);
        return current ? dialog : nullptr;
      },
      [&](GtkWidget* dialog) {
        gchar* current = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(dialog));
        // Kept to check later that Choose opened the dialog on its initial folder.
        shown_first = current;
        g_free(current);
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), inner.c_str());
        // Changing folder is asynchronous too, so accepting waits until the dialog reports
        // `inner`, making `inner` the folder that is accepted.
        WhenReady(
            [dialog, inner] {
              gchar* now = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(dialog));
              const bool there = now && inner == now;
              g_free(now);
              return there ? dialog : nullptr;
            },
            [](GtkWidget* d) { gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_ACCEPT); });
      });
  GtkFolderChooser chooser;
  // Accepting returns the folder shown at that moment, here the subfolder, not the initial one.
  EXPECT_EQ(chooser.Choose(nullptr, "Recordings", folder), inner);
  EXPECT_EQ(shown_first, folder);

  WhenReady([] { return VisibleToplevel(GTK_TYPE_FILE_CHOOSER_DIALOG); },
            [](GtkWidget* dialog) { gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL); });
  // Cancelling yields no folder at all.
  EXPECT_EQ(chooser.Choose(nullptr, "Recordings", folder), std::nullopt);

  g_rmdir(inner.c_str());
  g_rmdir(folder.c_str());
}

TEST_F(GtkServicesTest, WorkAreaOfThePointAndOfAWindow) {
  GdkWorkArea work_area;
  // Xvfb runs one 1280 × 800 screen, so the work area is that whole screen.
  const ScreenRect screen = work_area.AtPoint(10, 10);
  // The one monitor of the server, with no panels on it.
  EXPECT_EQ(screen, (ScreenRect{0, 0, 1280, 800}));
  // A point off every monitor still maps to that screen, as do a null window and a window that is
  // not yet realised.
  EXPECT_EQ(work_area.AtPoint(-500, 5000), screen);
  EXPECT_EQ(work_area.OfWindow(nullptr), screen);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  EXPECT_EQ(work_area.OfWindow(window), screen);  // not realised yet
  gtk_widget_show(window);
  EXPECT_EQ(work_area.OfWindow(window), screen);
  gtk_widget_destroy(window);
}

TEST_F(GtkServicesTest, UriOpenerRefusesWithoutLaunching) {
  GioUriOpener opener;
  // Each is refused before anything is launched: a script scheme, a relative path and the empty
  // string.
  EXPECT_FALSE(opener.Open("javascript:alert(1)"));
  EXPECT_FALSE(opener.Open("relative/folder"));
  EXPECT_FALSE(opener.Open(""));
}

}  // namespace
}  // namespace tellaro::platform
