#include "platform/gtk/gtk_popup_menu.h"

#include <gtk/gtk.h>

#include "platform/gtk/desktop_theme.h"
#include "text/utf8.h"

namespace tellaro::platform {
namespace {

struct TrackState {
  GMainLoop* loop = nullptr;
  int chosen = 0;
};

constexpr const char* kIdKey = "tellaro-menu-id";

void OnActivate(GtkMenuItem* item, gpointer data) {
  static_cast<TrackState*>(data)->chosen = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item), kIdKey));
}

gboolean QuitLoop(gpointer data) {
  g_main_loop_quit(static_cast<TrackState*>(data)->loop);
  return G_SOURCE_REMOVE;
}

// How long a refused pointer grab is tried again, and how often.
constexpr int kGrabAttempts = 20;
constexpr guint kGrabRetryMs = 50;

// A menu deactivates before the chosen item's "activate" is emitted, so the
// loop ends only once that has been delivered.
void OnDeactivate(GtkMenuShell*, gpointer data) { g_idle_add(&QuitLoop, data); }

// A right-button press on `window` at the pointer: menus take their
// position and their input grab from the event that opened them, and a menu
// opened for the tray icon has no real one.
GdkEvent* TriggerEvent(GdkWindow* window) {
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(window)));
  if (!pointer) return nullptr;
  GdkEvent* event = gdk_event_new(GDK_BUTTON_PRESS);
  event->button.window = GDK_WINDOW(g_object_ref(window));
  event->button.send_event = TRUE;
  event->button.time = GDK_CURRENT_TIME;
  event->button.button = GDK_BUTTON_SECONDARY;
  gdk_event_set_device(event, pointer);
  return event;
}

}  // namespace

std::string MnemonicLabel(std::string_view text) {
  std::string label;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '&' && i + 1 < text.size()) {
      ++i;
      if (text[i] == '&') label += '&';
      else label += std::string{'_', text[i]};
    } else if (c == '_') {
      label += "__";
    } else {
      label += c;
    }
  }
  return label;
}

int GtkPopupMenu::Track(void* owner, const std::vector<MenuItem>& items) {
  UseDesktopTheme();
  GdkWindow* anchor = nullptr;
  if (owner && gtk_widget_get_realized(GTK_WIDGET(owner))) anchor = gtk_widget_get_window(GTK_WIDGET(owner));
  if (!anchor) anchor = gdk_get_default_root_window();
  GdkEvent* trigger = anchor ? TriggerEvent(anchor) : nullptr;
  if (!trigger) return 0;

  TrackState state;
  state.loop = g_main_loop_new(nullptr, FALSE);
  GtkWidget* menu = gtk_menu_new();
  g_object_ref_sink(menu);
  for (const MenuItem& entry : items) {
    GtkWidget* item = entry.separator ? gtk_separator_menu_item_new()
                                      : gtk_menu_item_new_with_mnemonic(MnemonicLabel(text::ValidUtf8(entry.text)).c_str());
    if (!entry.separator) {
      g_object_set_data(G_OBJECT(item), kIdKey, GINT_TO_POINTER(entry.id));
      gtk_widget_set_sensitive(item, entry.enabled);
      g_signal_connect(item, "activate", G_CALLBACK(&OnActivate), &state);
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  }
  gtk_widget_show_all(menu);
  g_signal_connect(menu, "deactivate", G_CALLBACK(&OnDeactivate), &state);
  if (owner) gtk_menu_attach_to_widget(GTK_MENU(menu), GTK_WIDGET(owner), nullptr);

  // GTK drops a menu whose pointer grab is refused, which happens while
  // another client still holds the pointer (a panel handling the click
  // on the tray icon): the menu is shown once that grab ends.
  gtk_menu_popup_at_pointer(GTK_MENU(menu), trigger);
  for (int attempt = 1; attempt < kGrabAttempts && !gtk_widget_get_visible(menu); ++attempt) {
    // The main loop runs meanwhile, so that other clients' requests are dealt with.
    g_timeout_add(kGrabRetryMs, &QuitLoop, &state);
    g_main_loop_run(state.loop);
    gtk_menu_popup_at_pointer(GTK_MENU(menu), trigger);
  }
  gdk_event_free(trigger);
  if (gtk_widget_get_visible(menu)) g_main_loop_run(state.loop);

  g_signal_handlers_disconnect_by_data(menu, &state);
  if (owner) gtk_menu_detach(GTK_MENU(menu));
  gtk_widget_destroy(menu);
  g_object_unref(menu);
  // Idle callbacks queued for this state must not outlive it.
  while (g_idle_remove_by_data(&state)) {
  }
  g_main_loop_unref(state.loop);
  return state.chosen;
}

}  // namespace tellaro::platform
