#pragma once

#include <gio/gio.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dbus/callback_anchor.h"
#include "platform/dbus/dbus_menu.h"
#include "platform/tray_icon.h"

namespace tellaro::platform {

// The tray icon as a StatusNotifierItem on the session bus. It registers with
// the StatusNotifierWatcher whenever one appears; the host calls back with
// Activate, SecondaryActivate and ContextMenu, or shows the item's dbusmenu
// (its Menu property) itself. The hover text is the item's tooltip. Runs on the thread whose main context was the thread default at
// construction.
class SniTrayIcon final : public TrayIcon {
 public:
  // `connection`: the bus to publish on; nullptr means the session bus.
  explicit SniTrayIcon(GDBusConnection* connection = nullptr);
  ~SniTrayIcon() override;
  SniTrayIcon(const SniTrayIcon&) = delete;
  SniTrayIcon& operator=(const SniTrayIcon&) = delete;

  void SetEvents(TrayEvents events) override;
  bool Add(std::string_view png, std::string_view tooltip_title, std::string_view tooltip_text) override;
  bool SetImage(std::string_view png) override;
  void SetToolTip(std::string_view title, std::string_view text) override;
  void SetAttention(bool attention, std::string_view png = {}) override;
  void SetMenu(const std::vector<MenuItem>& items) override;
  void Remove() override;
  bool Added() const override { return object_id_ != 0; }
  bool HostAvailable() const override;

  // The well-known bus name the item is published under while added.
  const std::string& BusName() const { return bus_name_; }

 private:
  static void OnMethodCall(GDBusConnection*, const gchar* sender, const gchar* path, const gchar* iface,
                           const gchar* method, GVariant* params, GDBusMethodInvocation* invocation,
                           gpointer anchor);
  static GVariant* OnGetProperty(GDBusConnection*, const gchar* sender, const gchar* path,
                                 const gchar* iface, const gchar* property, GError** error, gpointer anchor);
  static void OnWatcherAppeared(GDBusConnection*, const gchar* name, const gchar* owner, gpointer anchor);
  static void OnWatcherVanished(GDBusConnection*, const gchar* name, gpointer anchor);
  static void OnWatcherSignal(GDBusConnection*, const gchar* sender, const gchar* path, const gchar* iface,
                              const gchar* signal, GVariant* params, gpointer anchor);
  static void OnRegistered(GObject* source, GAsyncResult* result, gpointer self);
  static void OnHostProperty(GObject* source, GAsyncResult* result, gpointer self);

  void RegisterWithWatcher();
  void QueryHost();
  void SetHostAvailable(bool available);
  void Emit(const char* signal);

  CallbackAnchor<SniTrayIcon> anchor_{this};
  GDBusConnection* connection_ = nullptr;
  // libdbusmenu publishes on the session bus only: an item on another bus has no Menu.
  bool on_session_bus_ = false;
  std::vector<MenuItem> menu_items_;
  std::unique_ptr<DbusMenu> menu_;  // while added
  GDBusNodeInfo* node_ = nullptr;
  GCancellable* cancellable_ = nullptr;
  TrayEvents events_;
  GVariant* pixmap_ = nullptr;            // a(iiay)
  GVariant* attention_pixmap_ = nullptr;  // a(iiay)
  bool attention_ = false;
  std::string tooltip_title_;
  std::string tooltip_text_;
  std::string bus_name_;
  guint object_id_ = 0;
  guint watch_id_ = 0;
  guint signal_id_ = 0;
  bool watcher_known_ = false;
  bool watcher_present_ = false;
  bool registered_ = false;
  bool host_available_ = false;
  // Whether host_changed told the added icon's first answer; a window that
  // started hidden waits for it, even when it is "no host".
  bool host_reported_ = false;
};

}  // namespace tellaro::platform
