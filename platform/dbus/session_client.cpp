/*
 * Registers the program with the GNOME session manager and reacts to its end-of-session requests.
 * The constructor calls RegisterClient asynchronously. On reply, OnRegistered stores the client
 * object path and subscribes, through the anchor, to the private client signals at that path.
 * OnSignal answers QueryEndSession at once and runs `end` once, on the first EndSession or Stop.
 * For EndSession it also answers, through the blocking Respond.
 */
#include "platform/dbus/session_client.h"

#include <string_view>

namespace tellaro::platform {
namespace {

constexpr const char* kManagerName = "org.gnome.SessionManager";
constexpr const char* kManagerPath = "/org/gnome/SessionManager";
constexpr const char* kClientInterface = "org.gnome.SessionManager.ClientPrivate";

}  // namespace

SessionClient::SessionClient(const std::string& application_id, std::function<void()> end)
    : cancellable_(g_cancellable_new()), end_(std::move(end)) {
  connection_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  // Without a session bus no registration is made, and the destructor only releases the
  // cancellable.
  if (!connection_) return;
  // The id the session manager gave an autostarted program; its children must not take it on.
  const char* startup_id = g_getenv("DESKTOP_AUTOSTART_ID");
  // A missing variable becomes an empty id, which is still sent.
  const std::string id = startup_id ? startup_id : "";
  g_unsetenv("DESKTOP_AUTOSTART_ID");
  // With NO_AUTO_START, a session manager that is not running is not launched; the call then
  // fails, and OnRegistered ignores it.
  g_dbus_connection_call(connection_, kManagerName, kManagerPath, kManagerName, "RegisterClient",
                         g_variant_new("(ss)", application_id.c_str(), id.c_str()), G_VARIANT_TYPE("(o)"),
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, 10000, cancellable_, &SessionClient::OnRegistered, this);
}

SessionClient::~SessionClient() {
  // Cancelling makes a pending registration reply arrive as an error, so OnRegistered returns
  // before dereferencing this object.
  g_cancellable_cancel(cancellable_);
  if (connection_) {
    // signal_id_ is nonzero only after a successful registration.
    if (signal_id_ != 0) g_dbus_connection_signal_unsubscribe(connection_, signal_id_);
    g_object_unref(connection_);
  }
  g_object_unref(cancellable_);
}

void SessionClient::OnRegistered(GObject* source, GAsyncResult* result, gpointer self) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (!reply) {
    // Cancelled, or no session manager: nothing to follow.
    g_error_free(error);
    return;
  }
  auto* client = static_cast<SessionClient*>(self);
  const gchar* path = nullptr;
  g_variant_get(reply, "(&o)", &path);
  // The path is copied because "&o" borrows from the reply, which is released next.
  client->client_path_ = path;
  g_variant_unref(reply);
  client->signal_id_ = g_dbus_connection_signal_subscribe(
      client->connection_, kManagerName, kClientInterface, nullptr, client->client_path_.c_str(), nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, &SessionClient::OnSignal, client->anchor_.Data(),
      &CallbackAnchor<SessionClient>::Release);
}

void SessionClient::OnSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
                             GVariant*, gpointer anchor) {
  SessionClient* client = CallbackAnchor<SessionClient>::Resolve(anchor);
  if (!client) return;
  const std::string_view name(signal);
  if (name == "QueryEndSession") {
    // Nothing holds the session up: a call in progress ends with it, as on SIGTERM.
    client->Respond();
  } else if ((name == "EndSession" || name == "Stop") && !client->ended_) {
    client->ended_ = true;
    if (client->end_) client->end_();
    // Only EndSession is answered; Stop gets no response.
    if (name == "EndSession") client->Respond();
  }
}

void SessionClient::Respond() {
  // This call blocks for up to 5 s. TRUE with an empty reason says the session may end, and the
  // reply itself is discarded.
  GVariant* reply = g_dbus_connection_call_sync(connection_, kManagerName, client_path_.c_str(), kClientInterface,
                                                "EndSessionResponse", g_variant_new("(bs)", TRUE, ""), nullptr,
                                                G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (reply) g_variant_unref(reply);
}

}  // namespace tellaro::platform
