/*
 * Runs a private dbus-daemon for a test and answers whether a bus name is owned on it. The
 * constructor starts the daemon and reads its address, NameOwned opens a short-lived client
 * connection to that address, and the destructor kills and reaps the daemon.
 */
#include "support/session_bus.h"

namespace tellaro::testing {

SessionBus::SessionBus() {
  // With --print-address=1 the daemon writes its address as one line to standard output, which is
  // piped here.
  daemon_ = g_subprocess_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE, nullptr, "dbus-daemon", "--session", "--nofork",
                             "--print-address=1", nullptr);
  if (!daemon_) return;
  GDataInputStream* out = g_data_input_stream_new(g_subprocess_get_stdout_pipe(daemon_));
  // This blocks until the daemon prints its address. If the daemon exits first, no line is read
  // and address_ stays empty.
  if (gchar* line = g_data_input_stream_read_line(out, nullptr, nullptr, nullptr)) {
    address_ = line;
    g_free(line);
  }
  g_object_unref(out);
}

SessionBus::~SessionBus() {
  if (!daemon_) return;
  // The daemon is forced to exit and then reaped, so no zombie outlives the object.
  g_subprocess_force_exit(daemon_);
  g_subprocess_wait(daemon_, nullptr, nullptr);
  g_object_unref(daemon_);
}

bool SessionBus::NameOwned(const char* name) const {
  // As a message-bus connection it authenticates and registers with the daemon before returning. A
  // fresh connection is made on each call.
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      address_.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  if (!connection) return false;
  // NameHasOwner only checks the name and never starts a service for it. The call waits up to 10
  // s.
  GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name),
                                                G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
  gboolean owned = FALSE;
  // A failed call or timeout leaves `owned` false.
  if (reply) {
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
  }
  g_dbus_connection_close_sync(connection, nullptr, nullptr);
  g_object_unref(connection);
  return owned;
}

}  // namespace tellaro::testing
