/*
 * Runs a notification daemon, a StatusNotifierWatcher and a session manager on one connection to
 * the given bus, served by a private GLib main loop on a thread of its own. The constructor blocks
 * until that thread has connected, registered the four objects and requested the three names.
 * After that, handlers run on that thread, while the test thread reads results through locked
 * getters, emits signals and calls the registered tray item. The recorded state is guarded by
 * mutex_. The destructor stops the loop, and the thread unregisters, closes and frees everything
 * before it is joined.
 */
#include "support/desktop_services.h"

#include <string_view>

namespace tellaro::testing {
namespace {

// Introspection data for the served interfaces; Run registers objects from it, so GDBus checks
// each incoming call's method and argument signature against it before a handler sees the call.
constexpr const char* kNotificationsXml = R"xml(
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
</node>)xml";

constexpr const char* kWatcherXml = R"xml(
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>)xml";

// Two interfaces: the manager's, served at /org/gnome/SessionManager, and the per-client one at
// kClientPath. Run takes them as interfaces[0] and interfaces[1], so their order here matters.
constexpr const char* kSessionXml = R"xml(
<node>
  <interface name="org.gnome.SessionManager">
    <method name="RegisterClient">
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="o" direction="out"/>
    </method>
  </interface>
  <interface name="org.gnome.SessionManager.ClientPrivate">
    <method name="EndSessionResponse"><arg type="b" direction="in"/><arg type="s" direction="in"/></method>
    <signal name="QueryEndSession"><arg type="u"/></signal>
    <signal name="EndSession"><arg type="u"/></signal>
  </interface>
</node>)xml";

// The single object path handed to every client that registers; EndSession emits its signals
// there.
constexpr const char* kClientPath = "/org/gnome/SessionManager/Client1";
constexpr const char* kNotificationsPath = "/org/freedesktop/Notifications";
constexpr const char* kNotificationsInterface = "org.freedesktop.Notifications";
// NotificationClosed's reasons.
constexpr guint32 kDismissed = 2;
constexpr guint32 kClosedByCall = 3;

// Asks the bus daemon for `name` and reports true only for reply 1, primary owner. With
// do-not-queue the request is refused rather than queued while another connection holds the name,
// and a failed call leaves result at 0, which also reports false.
bool OwnName(GDBusConnection* connection, const char* name) {
  GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "RequestName",
                                                g_variant_new("(su)", name, 4u /* DO_NOT_QUEUE */),
                                                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
  guint result = 0;
  if (reply) {
    g_variant_get(reply, "(u)", &result);
    g_variant_unref(reply);
  }
  return result == 1;
}

}  // namespace

// Blocks until Run sets ready_, so connection_, loop_ and running_ are settled before the
// constructor returns, even when connecting failed.
DesktopServices::DesktopServices(const std::string& bus_address) {
  thread_ = std::thread(&DesktopServices::Run, this, bus_address);
  std::unique_lock lock(mutex_);
  started_.wait(lock, [this] { return ready_; });
}

DesktopServices::~DesktopServices() {
  // loop_ is null when the connection failed; Run has then already finished and only the join
  // remains. Otherwise the quit is handed to the service thread's context, because the loop runs
  // there.
  if (loop_) {
    g_main_context_invoke(
        context_,
        [](gpointer loop) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_);
  }
  thread_.join();
}

void DesktopServices::Run(std::string address) {
  // The context becomes this thread's default before connecting and registering, so GDBus
  // dispatches the connection's work and every handler through it on this thread.
  context_ = g_main_context_new();
  g_main_context_push_thread_default(context_);
  connection_ = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  GDBusNodeInfo* notifications = g_dbus_node_info_new_for_xml(kNotificationsXml, nullptr);
  GDBusNodeInfo* watcher = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
  GDBusNodeInfo* session = g_dbus_node_info_new_for_xml(kSessionXml, nullptr);
  guint notifications_id = 0;
  guint watcher_id = 0;
  guint manager_id = 0;
  guint client_id = 0;
  if (connection_) {
    static const GDBusInterfaceVTable kNotificationsVTable = {&DesktopServices::OnNotificationsCall, nullptr,
                                                              nullptr, {}};
    static const GDBusInterfaceVTable kWatcherVTable = {&DesktopServices::OnWatcherCall,
                                                        &DesktopServices::OnWatcherGet, nullptr, {}};
    notifications_id = g_dbus_connection_register_object(connection_, kNotificationsPath, notifications->interfaces[0],
                                                         &kNotificationsVTable, this, nullptr, nullptr);
    watcher_id = g_dbus_connection_register_object(connection_, "/StatusNotifierWatcher", watcher->interfaces[0],
                                                   &kWatcherVTable, this, nullptr, nullptr);
    // One vtable serves both the manager object and the client object; every handler gets this as
    // its user data.
    static const GDBusInterfaceVTable kSessionVTable = {&DesktopServices::OnSessionCall, nullptr, nullptr, {}};
    manager_id = g_dbus_connection_register_object(connection_, "/org/gnome/SessionManager", session->interfaces[0],
                                                   &kSessionVTable, this, nullptr, nullptr);
    client_id = g_dbus_connection_register_object(connection_, kClientPath, session->interfaces[1], &kSessionVTable,
                                                  this, nullptr, nullptr);
    // running_ needs all four registrations and all three names, and the && stops requesting names
    // at the first refusal. The loop is made whenever the connection exists, even when running_
    // ends up false.
    running_ = notifications_id != 0 && watcher_id != 0 && manager_id != 0 && client_id != 0 &&
               OwnName(connection_, kNotificationsInterface) && OwnName(connection_, "org.kde.StatusNotifierWatcher") &&
               OwnName(connection_, "org.gnome.SessionManager");
    loop_ = g_main_loop_new(context_, FALSE);
  }
  {
    // ready_ is set under the lock the constructor waits with, which also makes the fields set
    // above visible to the test thread.
    std::lock_guard lock(mutex_);
    ready_ = true;
  }
  started_.notify_all();
  if (loop_) {
    // Returns only once the destructor's quit runs; calls are served in the meantime.
    g_main_loop_run(loop_);
    g_main_loop_unref(loop_);
  }
  // Teardown happens here after the loop has stopped, so no handler is dispatched while the
  // objects are unregistered and the connection is closed.
  if (connection_) {
    g_dbus_connection_unregister_object(connection_, notifications_id);
    g_dbus_connection_unregister_object(connection_, watcher_id);
    g_dbus_connection_unregister_object(connection_, manager_id);
    g_dbus_connection_unregister_object(connection_, client_id);
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
  }
  g_dbus_node_info_unref(notifications);
  g_dbus_node_info_unref(watcher);
  g_dbus_node_info_unref(session);
  g_main_context_pop_thread_default(context_);
  g_main_context_unref(context_);
}

// Returns copies taken under the lock, so the test keeps a snapshot while the service thread goes
// on appending.
std::vector<DesktopServices::Notification> DesktopServices::Notified() const {
  std::lock_guard lock(mutex_);
  return notified_;
}

std::vector<guint32> DesktopServices::Closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

// Signals the action, then closes the notification with reason kDismissed. Emit names no
// destination, so every listener receives both signals.
void DesktopServices::InvokeAction(guint32 id, const std::string& action) {
  Emit("ActionInvoked", g_variant_new("(us)", id, action.c_str()));
  Emit("NotificationClosed", g_variant_new("(uu)", id, kDismissed));
}

void DesktopServices::Emit(const char* signal, GVariant* params) {
  g_dbus_connection_emit_signal(connection_, nullptr, kNotificationsPath, kNotificationsInterface, signal, params,
                                nullptr);
}

std::string DesktopServices::Item() const {
  std::lock_guard lock(mutex_);
  return item_;
}

// Uses the standard Properties.Get on the item. The (v) reply is unpacked into a new reference to
// the inner value, and the reply itself is released.
GVariant* DesktopServices::ItemProperty(const char* interface, const char* path, const char* name) {
  GVariant* reply = CallItem(path, "org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", interface, name));
  if (!reply) return nullptr;
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  g_variant_unref(reply);
  return value;
}

// With no registered item or no connection nothing is sent, so a floating params is sunk and
// released here; otherwise the call consumes it. The call blocks the test thread for up to ten
// seconds while the service thread keeps serving.
GVariant* DesktopServices::CallItem(const char* path, const char* interface, const char* method, GVariant* params) {
  const std::string item = Item();
  if (item.empty() || !connection_) {
    if (params) g_variant_unref(g_variant_ref_sink(params));
    return nullptr;
  }
  return g_dbus_connection_call_sync(connection_, item.c_str(), path, interface, method, params, nullptr,
                                     G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
}

bool DesktopServices::ClientRegistered() const {
  std::lock_guard lock(mutex_);
  return client_registered_;
}

int DesktopServices::EndSessionResponses() const {
  std::lock_guard lock(mutex_);
  return end_session_responses_;
}

void DesktopServices::EndSession() {
  // QueryEndSession and EndSession go out back to back with argument 0, without waiting for any
  // EndSessionResponse in between. Every listener on kClientPath receives both.
  for (const char* signal : {"QueryEndSession", "EndSession"}) {
    g_dbus_connection_emit_signal(connection_, nullptr, kClientPath, "org.gnome.SessionManager.ClientPrivate", signal,
                                  g_variant_new("(u)", 0u), nullptr);
  }
}

// RegisterClient marks a client as registered and returns kClientPath to any caller. Any other
// method, which per the XML is EndSessionResponse, counts as one answer whatever its arguments
// say.
void DesktopServices::OnSessionCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                                    GVariant*, GDBusMethodInvocation* invocation, gpointer data) {
  auto* self = static_cast<DesktopServices*>(data);
  std::lock_guard lock(self->mutex_);
  if (std::string_view(method) == "RegisterClient") {
    self->client_registered_ = true;
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", kClientPath));
    return;
  }
  ++self->end_session_responses_;
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

void DesktopServices::OnNotificationsCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                          const gchar* method, GVariant* params, GDBusMethodInvocation* invocation,
                                          gpointer data) {
  auto* self = static_cast<DesktopServices*>(data);
  const std::string_view name(method);
  // Capabilities are fixed to actions and body.
  if (name == "GetCapabilities") {
    const gchar* caps[] = {"actions", "body", nullptr};
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
    return;
  }
  // Records the id even if it was never issued, sends the empty reply, then emits
  // NotificationClosed with kClosedByCall.
  if (name == "CloseNotification") {
    guint32 id = 0;
    g_variant_get(params, "(u)", &id);
    {
      std::lock_guard lock(self->mutex_);
      self->closed_.push_back(id);
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
    self->Emit("NotificationClosed", g_variant_new("(uu)", id, kClosedByCall));
    return;
  }
  // Anything else is Notify. The format borrows the strings, skips the app name, icon and hints,
  // and hands out a new iterator over the actions, which must be freed.
  Notification n;
  const gchar* summary = nullptr;
  const gchar* body = nullptr;
  GVariantIter* actions = nullptr;
  g_variant_get(params, "(&su&s&s&sas@a{sv}i)", nullptr, &n.replaces, nullptr, &summary, &body, &actions, nullptr,
                &n.timeout);
  n.summary = summary;
  n.body = body;
  const gchar* action = nullptr;
  while (g_variant_iter_loop(actions, "&s", &action)) n.actions.emplace_back(action);
  g_variant_iter_free(actions);
  {
    std::lock_guard lock(self->mutex_);
    // A nonzero replaces keeps its id; otherwise ids count up from 1. For example, two fresh
    // notifications get 1 and 2, and one replacing 1 returns 1 and is recorded again, so Notified
    // lists it twice.
    n.id = n.replaces != 0 ? n.replaces : self->next_id_++;
    self->notified_.push_back(n);
  }
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", n.id));
}

void DesktopServices::OnWatcherCall(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                                    const gchar* method, GVariant* params, GDBusMethodInvocation* invocation,
                                    gpointer data) {
  auto* self = static_cast<DesktopServices*>(data);
  if (std::string_view(method) == "RegisterStatusNotifierItem") {
    const gchar* service = nullptr;
    g_variant_get(params, "(&s)", &service);
    // An item may name its object path instead of a bus name: then it is the sender.
    std::lock_guard lock(self->mutex_);
    // The newest registration replaces any earlier item.
    self->item_ = service[0] == '/' ? sender : service;
  }
  // RegisterStatusNotifierHost and any other method get an empty reply and change nothing.
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

// The host is always reported as registered and the protocol version as 0. The one remaining
// property, RegisteredStatusNotifierItems, lists item_, or nothing while item_ is empty.
GVariant* DesktopServices::OnWatcherGet(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                        const gchar* property, GError**, gpointer data) {
  auto* self = static_cast<DesktopServices*>(data);
  const std::string_view name(property);
  if (name == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(TRUE);
  if (name == "ProtocolVersion") return g_variant_new_int32(0);
  std::lock_guard lock(self->mutex_);
  const gchar* items[] = {self->item_.c_str(), nullptr};
  return g_variant_new_strv(items, self->item_.empty() ? 0 : 1);
}

}  // namespace tellaro::testing
