/*
 * Publishes a flat list of entries through a libdbusmenu server. The constructor gives the server
 * an empty root, and SetItems builds a fresh root with one child per entry and swaps it in. Each
 * non-separator child carries its command id as object data, and OnActivated reads that back to
 * call `chosen`.
 */
#include "platform/dbus/dbus_menu.h"

#include <libdbusmenu-glib/client.h>
#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>

#include "platform/gtk/gtk_popup_menu.h"
#include "text/utf8.h"

namespace tellaro::platform {
namespace {

// Key of the object data holding an item's command id; an item without it reads back as 0, which
// OnActivated ignores.
constexpr const char* kIdKey = "tellaro-command";

}  // namespace

DbusMenu::DbusMenu(const std::string& path, std::function<void(int id)> chosen)
    : server_(dbusmenu_server_new(path.c_str())), root_(dbusmenu_menuitem_new()), chosen_(std::move(chosen)) {
  dbusmenu_server_set_root(server_, root_);
}

DbusMenu::~DbusMenu() {
  g_object_unref(server_);
  g_object_unref(root_);
}

void DbusMenu::SetItems(const std::vector<MenuItem>& items) {
  DbusmenuMenuitem* root = dbusmenu_menuitem_new();
  for (const MenuItem& entry : items) {
    DbusmenuMenuitem* item = dbusmenu_menuitem_new();
    if (entry.separator) {
      dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_TYPE, DBUSMENU_CLIENT_TYPES_SEPARATOR);
    } else {
      // The same access-key form as GTK's: '_' marks it.
      dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_LABEL,
                                     MnemonicLabel(text::ValidUtf8(entry.text)).c_str());
      dbusmenu_menuitem_property_set_bool(item, DBUSMENU_MENUITEM_PROP_ENABLED, entry.enabled);
      // Separators never get this data or the activation signal.
      g_object_set_data(G_OBJECT(item), kIdKey, GINT_TO_POINTER(entry.id));
      g_signal_connect(item, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED, G_CALLBACK(&DbusMenu::OnActivated), this);
    }
    dbusmenu_menuitem_child_append(root, item);
    // The parent took its own reference on append, so the local one is dropped here.
    g_object_unref(item);
  }
  // The new root is installed before the old one is released, so the server is never left pointing
  // at a freed root.
  dbusmenu_server_set_root(server_, root);
  g_object_unref(root_);
  root_ = root;
}

void DbusMenu::OnActivated(DbusmenuMenuitem* item, unsigned, void* self) {
  auto* menu = static_cast<DbusMenu*>(self);
  const int id = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item), kIdKey));
  // Id 0 and an empty callback are both skipped.
  if (id != 0 && menu->chosen_) menu->chosen_(id);
}

}  // namespace tellaro::platform
