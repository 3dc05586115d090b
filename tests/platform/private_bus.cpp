/*
 * Helpers for tests that use D-Bus on a private bus: opening connections, running the main context
 * until a condition holds, calling a method while a callee in this process keeps serving, and
 * owning or releasing well-known names. CallAndWait builds on SpinUntil, while SyncWithBus,
 * OwnName and ReleaseName make blocking calls to the bus daemon.
 */
#include "private_bus.h"

#include <chrono>

namespace tellaro::platform::testing {

GDBusConnection* PrivateBus::Connect() const {
  if (!Running()) return nullptr;
  // Both flags make the connection authenticate and register with the bus, so it gets a unique
  // name and can own well-known names.
  return g_dbus_connection_new_for_address_sync(
      bus_.address().c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
}

bool SpinUntil(const std::function<bool()>& done) {
  // One fixed deadline for the whole wait, not per iteration.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // Wakes at least every 50 ms so that the deadline is checked.
    GSource* tick = g_timeout_source_new(50);
    g_source_set_callback(tick, [](gpointer) { return G_SOURCE_REMOVE; }, nullptr, nullptr);
    g_source_attach(tick, nullptr);
    g_main_context_iteration(nullptr, TRUE);
    // The tick is destroyed each round, so unused ticks never pile up on the context.
    g_source_destroy(tick);
    g_source_unref(tick);
  }
  return true;
}

GVariant* CallAndWait(GDBusConnection* connection, const char* destination, const char* path,
                      const char* interface, const char* method, GVariant* params) {
  struct Pending {
    bool done = false;
    GVariant* reply = nullptr;
  } pending;
  // The 20 s call timeout is below the 30 s spin deadline, so the callback sets done first; an
  // error leaves reply nullptr.
  g_dbus_connection_call(
      connection, destination, path, interface, method, params, nullptr, G_DBUS_CALL_FLAGS_NONE, 20000, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* p = static_cast<Pending*>(data);
        p->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
        p->done = true;
      },
      &pending);
  SpinUntil([&] { return pending.done; });
  return pending.reply;
}

void SyncWithBus(GDBusConnection* connection) {
  GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "GetId", nullptr, G_VARIANT_TYPE("(s)"),
                                                G_DBUS_CALL_FLAGS_NONE, 20000, nullptr, nullptr);
  // Only the round trip matters, so the reply is dropped.
  if (reply) g_variant_unref(reply);
}

bool OwnName(GDBusConnection* connection, const char* name) {
  // The flags go to the bus as 4u; only reply code 1 counts as owned, and a failed call also gives
  // false.
  GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", name, 4u),
                                                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 20000, nullptr, nullptr);
  if (!reply) return false;
  guint result = 0;
  g_variant_get(reply, "(u)", &result);
  g_variant_unref(reply);
  return result == 1;
}

void ReleaseName(GDBusConnection* connection, const char* name) {
  GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "ReleaseName", g_variant_new("(s)", name),
                                                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 20000, nullptr, nullptr);
  // Any reply or error is dropped.
  if (reply) g_variant_unref(reply);
}

}  // namespace tellaro::platform::testing
