/*
 * Publishes the tray icon as a StatusNotifierItem object on a D-Bus connection and keeps its
 * registration with the watcher in step with the watcher's presence. The constructor watches the
 * watcher's name and subscribes to its signals. Add exports the object, claims a per-process bus
 * name and registers if a watcher is present. Watcher callbacks re-register, and the replies to
 * RegisterStatusNotifierItem and to the host property query feed SetHostAvailable, which reports
 * changes through host_changed. Bus callbacks resolve the object through the anchor and return
 * early when it yields none, while the asynchronous replies carry the raw pointer and are
 * cancelled by the destructor.
 */
#include "platform/dbus/sni_tray_icon.h"

#include <unistd.h>

#include <atomic>

#include "platform/dbus/icon_pixmap.h"
#include "text/utf8.h"

namespace tellaro::platform {
namespace {

constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";
// The path KDE's hosts take for "no menu".
constexpr const char* kNoMenuPath = "/NO_DBUSMENU";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kWatcherInterface = "org.kde.StatusNotifierWatcher";

// Hosts that read Menu show that menu themselves; the others ask with
// ContextMenu, which the program answers with its own popup menu.
constexpr const char* kIntrospection = R"xml(
<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

// An a(iiay) with no entries, used wherever a pixmap has no image: the initial icons, the overlay
// and the tooltip's icon.
GVariant* EmptyPixmap() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

// The cancellable is cancelled only by the destructor, so a reply cancelled this way must not
// touch the object.
bool Cancelled(GError* error) { return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED); }

// Numbers each item name this process requests, so two icons, or one added again, ask for
// different names.
std::atomic<int> g_item_count{0};

}  // namespace

// on_session_bus_ depends on the argument alone: a caller-given connection counts as another bus
// even when it is the session bus.
SniTrayIcon::SniTrayIcon(GDBusConnection* connection)
    : on_session_bus_(connection == nullptr), cancellable_(g_cancellable_new()) {
  connection_ = connection ? G_DBUS_CONNECTION(g_object_ref(connection))
                           : g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  node_ = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  // Sinking gives the object a full reference of its own, from which OnGetProperty hands out extra
  // ones.
  pixmap_ = g_variant_ref_sink(EmptyPixmap());
  attention_pixmap_ = g_variant_ref_sink(EmptyPixmap());
  if (!connection_) return;
  watch_id_ = g_bus_watch_name_on_connection(connection_, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                             &SniTrayIcon::OnWatcherAppeared, &SniTrayIcon::OnWatcherVanished,
                                             anchor_.Data(), &CallbackAnchor<SniTrayIcon>::Release);
  signal_id_ = g_dbus_connection_signal_subscribe(connection_, kWatcherName, kWatcherInterface, nullptr,
                                                  kWatcherPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                  &SniTrayIcon::OnWatcherSignal, anchor_.Data(),
                                                  &CallbackAnchor<SniTrayIcon>::Release);
}

SniTrayIcon::~SniTrayIcon() {
  // Cancelling first makes the pending registration and property replies, which hold the raw this,
  // return on the cancelled error.
  g_cancellable_cancel(cancellable_);
  // Events are cleared before Remove so that its SetHostAvailable(false) reaches no host_changed
  // handler during destruction.
  events_ = {};
  Remove();
  if (connection_) {
    // The subscription and the watch are removed before this object drops its reference to the
    // connection.
    g_dbus_connection_signal_unsubscribe(connection_, signal_id_);
    g_bus_unwatch_name(watch_id_);
    g_object_unref(connection_);
  }
  g_variant_unref(pixmap_);
  g_variant_unref(attention_pixmap_);
  g_dbus_node_info_unref(node_);
  g_object_unref(cancellable_);
}

void SniTrayIcon::SetEvents(TrayEvents events) { events_ = std::move(events); }

bool SniTrayIcon::Add(std::string_view png, std::string_view tooltip_title, std::string_view tooltip_text) {
  // Add fails without a bus or while already added; a PNG that cannot be converted also fails
  // before anything is exported.
  if (!connection_ || Added()) return false;
  if (!SetImage(png)) return false;
  // D-Bus strings must be valid UTF-8, so the texts are made valid before the ToolTip property can
  // send them.
  tooltip_title_ = text::ValidUtf8(tooltip_title);
  tooltip_text_ = text::ValidUtf8(tooltip_text);

  // Static because GLib keeps using the vtable while the object is registered; without a
  // set_property handler every property is read-only.
  static const GDBusInterfaceVTable kVTable = {&SniTrayIcon::OnMethodCall, &SniTrayIcon::OnGetProperty,
                                               nullptr, {}};
  // The object is exported before the name is requested, so anything that reacts to the name finds
  // the item already there.
  object_id_ = g_dbus_connection_register_object(connection_, kItemPath, node_->interfaces[0], &kVTable,
                                                 anchor_.Data(), &CallbackAnchor<SniTrayIcon>::Release, nullptr);
  if (object_id_ == 0) return false;
  if (on_session_bus_) {
    menu_ = std::make_unique<DbusMenu>(kMenuPath, [this](int id) {
      if (events_.menu_command) events_.menu_command(id);
    });
    menu_->SetItems(menu_items_);
  }

  // Example: the second item added by process 1234 asks for org.kde.StatusNotifierItem-1234-2,
  // because fetch_add returns the old count 1.
  bus_name_ = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" +
              std::to_string(g_item_count.fetch_add(1) + 1);
  // Synchronous, with a 5000 ms timeout; DO_NOT_QUEUE makes the bus refuse a taken name instead of
  // queueing for it.
  GVariant* reply = g_dbus_connection_call_sync(
      connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", bus_name_.c_str(), 4u /* DO_NOT_QUEUE */), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  // owned stays 0 when the call fails, which counts the same as any reply other than 1 (primary
  // owner).
  guint owned = 0;
  if (reply) {
    g_variant_get(reply, "(u)", &owned);
    g_variant_unref(reply);
  }
  // Without a well-known name the watcher still reaches the item by its unique name.
  if (owned != 1) bus_name_ = g_dbus_connection_get_unique_name(connection_);
  // With a watcher present, registration starts now. If the watcher is known to be absent,
  // host_changed gets its first answer ("no host") at once. If its presence is still unknown,
  // OnWatcherAppeared or OnWatcherVanished answers later.
  if (watcher_present_) RegisterWithWatcher();
  else if (watcher_known_) SetHostAvailable(false);
  return true;
}

bool SniTrayIcon::SetImage(std::string_view png) {
  // On failure the old pixmap stays, and Add stops on the false return before exporting.
  GVariant* pixmap = PngToIconPixmap(png);
  if (!pixmap) return false;
  g_variant_unref(pixmap_);
  // ref_sink takes ownership of the floating result, balancing the unref of the old one.
  pixmap_ = g_variant_ref_sink(pixmap);
  // Inside Add this runs before the object is exported, so Emit stays silent.
  Emit("NewIcon");
  return true;
}

void SniTrayIcon::SetToolTip(std::string_view title, std::string_view text) {
  tooltip_title_ = text::ValidUtf8(title);
  tooltip_text_ = text::ValidUtf8(text);
  Emit("NewToolTip");
}

void SniTrayIcon::SetAttention(bool attention, std::string_view png) {
  if (attention) {
    // An image that cannot be decoded leaves the host to show the plain icon.
    GVariant* pixmap = PngToIconPixmap(png);
    g_variant_unref(attention_pixmap_);
    attention_pixmap_ = g_variant_ref_sink(pixmap ? pixmap : EmptyPixmap());
    Emit("NewAttentionIcon");
  }
  // Status is signalled only on a real change; a repeated true still refreshed the attention image
  // above.
  if (attention == attention_) return;
  attention_ = attention;
  // Before Add the flag is only stored, and the Status property reports it later.
  if (!Added()) return;
  g_dbus_connection_emit_signal(connection_, nullptr, kItemPath, kItemInterface, "NewStatus",
                                g_variant_new("(s)", attention ? "NeedsAttention" : "Active"), nullptr);
}

void SniTrayIcon::SetMenu(const std::vector<MenuItem>& items) {
  // The copy is kept so that a menu created by a later Add starts with these items.
  menu_items_ = items;
  if (menu_) menu_->SetItems(items);
}

void SniTrayIcon::Remove() {
  if (!Added()) return;
  // The menu exists only while added, so it goes together with the exported object.
  menu_.reset();
  g_dbus_connection_unregister_object(connection_, object_id_);
  object_id_ = 0;
  // A name starting with ':' is the unique connection name that Add falls back to, which cannot be
  // released; a well-known name is given back synchronously.
  if (bus_name_.front() != ':') {
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
        g_variant_new("(s)", bus_name_.c_str()), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000,
        nullptr, nullptr);
    if (reply) g_variant_unref(reply);
  }
  bus_name_.clear();
  registered_ = false;
  // With object_id_ already 0 this reports false only if a host was available; host_reported_ is
  // reset afterwards so that the next Add again reports its first answer.
  SetHostAvailable(false);
  host_reported_ = false;
}

bool SniTrayIcon::HostAvailable() const { return host_available_; }

void SniTrayIcon::SetHostAvailable(bool available) {
  // Every condition must hold. Example: a StatusNotifierHostRegistered signal that arrives before
  // the registration reply leaves this false until OnRegistered queries the host.
  const bool now = available && Added() && registered_ && watcher_present_;
  // An unchanged value is dropped, except the first answer after Add, which is reported even when
  // it is "no host"; with nothing added, no first answer is pending.
  if (now == host_available_ && (host_reported_ || !Added())) return;
  host_available_ = now;
  host_reported_ = Added();
  if (events_.host_changed) events_.host_changed(now);
}

void SniTrayIcon::Emit(const char* signal) {
  if (!Added()) return;
  g_dbus_connection_emit_signal(connection_, nullptr, kItemPath, kItemInterface, signal, nullptr, nullptr);
}

void SniTrayIcon::RegisterWithWatcher() {
  // Asynchronous, with a 10000 ms timeout; the reply reaches OnRegistered with the raw this, so it
  // depends on cancellable_.
  g_dbus_connection_call(connection_, kWatcherName, kWatcherPath, kWatcherInterface,
                         "RegisterStatusNotifierItem", g_variant_new("(s)", bus_name_.c_str()), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, 10000, cancellable_, &SniTrayIcon::OnRegistered, this);
}

void SniTrayIcon::OnRegistered(GObject* source, GAsyncResult* result, gpointer self) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (Cancelled(error)) {
    g_error_free(error);
    return;
  }
  auto* tray = static_cast<SniTrayIcon*>(self);
  // A success counts only if the item is still added; a Remove while the call was pending turns it
  // into false.
  tray->registered_ = reply != nullptr && tray->Added();
  if (reply) g_variant_unref(reply);
  if (error) g_error_free(error);
  if (tray->registered_) tray->QueryHost();
  else tray->SetHostAvailable(false);
}

void SniTrayIcon::QueryHost() {
  // Reads the watcher's IsStatusNotifierHostRegistered through
  // org.freedesktop.DBus.Properties.Get; GLib checks that the reply has type (v).
  g_dbus_connection_call(connection_, kWatcherName, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", kWatcherInterface, "IsStatusNotifierHostRegistered"),
                         G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, 10000, cancellable_,
                         &SniTrayIcon::OnHostProperty, this);
}

void SniTrayIcon::OnHostProperty(GObject* source, GAsyncResult* result, gpointer self) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (Cancelled(error)) {
    g_error_free(error);
    return;
  }
  auto* tray = static_cast<SniTrayIcon*>(self);
  bool host = false;
  if (reply) {
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    // A value of any type other than boolean counts as no host, as does a failed call.
    host = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
    g_variant_unref(value);
    g_variant_unref(reply);
  }
  if (error) g_error_free(error);
  tray->SetHostAvailable(host);
}

void SniTrayIcon::OnWatcherAppeared(GDBusConnection*, const gchar*, const gchar*, gpointer anchor) {
  SniTrayIcon* tray = CallbackAnchor<SniTrayIcon>::Resolve(anchor);
  if (!tray) return;
  // watcher_known_ separates "no watcher" from "not known yet", which Add uses to decide whether
  // to report at once.
  tray->watcher_known_ = true;
  tray->watcher_present_ = true;
  // Before Add there is nothing to register; Add does it itself because watcher_present_ is now
  // set. A watcher that comes back also gets the item again here.
  if (tray->Added()) tray->RegisterWithWatcher();
}

void SniTrayIcon::OnWatcherVanished(GDBusConnection*, const gchar*, gpointer anchor) {
  SniTrayIcon* tray = CallbackAnchor<SniTrayIcon>::Resolve(anchor);
  if (!tray) return;
  tray->watcher_known_ = true;
  tray->watcher_present_ = false;
  // A watcher that reappears knows nothing of this item, so registration starts over from
  // OnWatcherAppeared.
  tray->registered_ = false;
  tray->SetHostAvailable(false);
}

void SniTrayIcon::OnWatcherSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                  const gchar* signal, GVariant*, gpointer anchor) {
  SniTrayIcon* tray = CallbackAnchor<SniTrayIcon>::Resolve(anchor);
  if (!tray) return;
  const std::string_view name(signal);
  if (name == "StatusNotifierHostRegistered") {
    // SetHostAvailable still requires registration and a present watcher, so this yields true only
    // for a registered item.
    tray->SetHostAvailable(true);
  } else if (name == "StatusNotifierHostUnregistered" && tray->registered_) {
    // Other hosts may remain when one leaves, so the watcher is asked again instead of assuming
    // there are none.
    tray->QueryHost();
  }
}

void SniTrayIcon::OnMethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                               GVariant* params, GDBusMethodInvocation* invocation, gpointer anchor) {
  SniTrayIcon* tray = CallbackAnchor<SniTrayIcon>::Resolve(anchor);
  if (!tray) {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT, "gone");
    return;
  }
  const std::string_view name(method);
  gint32 x = 0;
  gint32 y = 0;
  // Scroll's arguments have type (is), so they are not read, and Scroll triggers no event.
  if (name != "Scroll") g_variant_get(params, "(ii)", &x, &y);
  // Answer first: the handler may run a menu, and the host must not wait for it.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  const TrayEvents& events = tray->events_;
  if (name == "Activate" && events.activate) events.activate(x, y);
  else if (name == "SecondaryActivate" && events.secondary_activate) events.secondary_activate(x, y);
  else if (name == "ContextMenu" && events.context_menu) events.context_menu(x, y);
}

// Answers every property from the object's state or a fixed value; anything not matched falls
// through to an empty string.
GVariant* SniTrayIcon::OnGetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                     const gchar* property, GError** error, gpointer anchor) {
  SniTrayIcon* tray = CallbackAnchor<SniTrayIcon>::Resolve(anchor);
  if (!tray) {
    g_set_error_literal(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT, "gone");
    return nullptr;
  }
  const std::string_view name(property);
  if (name == "Category") return g_variant_new_string("Communications");
  if (name == "Id") return g_variant_new_string("tellaro");
  if (name == "Title") return g_variant_new_string("Tellaro");
  if (name == "Status") return g_variant_new_string(tray->attention_ ? "NeedsAttention" : "Active");
  if (name == "WindowId") return g_variant_new_int32(0);
  if (name == "IconPixmap") return g_variant_ref(tray->pixmap_);
  if (name == "AttentionIconPixmap") return g_variant_ref(tray->attention_pixmap_);
  if (name == "OverlayIconPixmap") return EmptyPixmap();
  // The tooltip's icon name and pixmap list are empty, so only its title and text carry content.
  if (name == "ToolTip")
    return g_variant_new("(s@a(iiay)ss)", "", EmptyPixmap(), tray->tooltip_title_.c_str(),
                         tray->tooltip_text_.c_str());
  if (name == "ItemIsMenu") return g_variant_new_boolean(FALSE);
  // Points at the dbusmenu only while one exists, which means while added on the session bus.
  if (name == "Menu") return g_variant_new_object_path(tray->menu_ ? kMenuPath : kNoMenuPath);
  return g_variant_new_string("");  // the icon-name properties: pixmaps are used instead
}

}  // namespace tellaro::platform
