#include "platform/dbus/desktop_notifier.h"

#include <string>

#include "platform/utf8_text.h"

namespace tellaro::platform {
namespace {

constexpr const char* kName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";

// Reasons of NotificationClosed.
constexpr guint32 kReasonExpired = 1;

}  // namespace

DesktopNotifier::DesktopNotifier(GDBusConnection* connection) : cancellable_(g_cancellable_new()) {
  connection_ = connection ? G_DBUS_CONNECTION(g_object_ref(connection))
                           : g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!connection_) return;
  signal_id_ = g_dbus_connection_signal_subscribe(connection_, kName, kInterface, nullptr, kPath, nullptr,
                                                  G_DBUS_SIGNAL_FLAGS_NONE, &DesktopNotifier::OnSignal,
                                                  anchor_.Data(), &CallbackAnchor<DesktopNotifier>::Release);
}

DesktopNotifier::~DesktopNotifier() {
  g_cancellable_cancel(cancellable_);
  if (connection_) {
    g_dbus_connection_signal_unsubscribe(connection_, signal_id_);
    g_object_unref(connection_);
  }
  g_object_unref(cancellable_);
}

void DesktopNotifier::SetEndHandler(std::function<void(BalloonEnd)> handler) { handler_ = std::move(handler); }

bool DesktopNotifier::Show(std::string_view title, std::string_view text, int timeout_ms) {
  if (!connection_) return false;
  const std::string summary = ValidUtf8(title);
  const std::string body = ValidUtf8(text);
  const char* actions[] = {"default", "Tellaro", nullptr};
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "urgency", g_variant_new_byte(1));
  g_variant_builder_add(&hints, "{sv}", "transient", g_variant_new_boolean(TRUE));
  // Bodies may carry markup on some servers: plain text must not be read as such.
  gchar* escaped = g_markup_escape_text(body.c_str(), -1);
  GVariant* params = g_variant_new("(susss^asa{sv}i)", "Tellaro", current_id_, "", summary.c_str(), escaped,
                                   actions, &hints, timeout_ms);
  g_free(escaped);
  close_pending_ = false;
  g_dbus_connection_call(connection_, kName, kPath, kInterface, "Notify", params, G_VARIANT_TYPE("(u)"),
                         G_DBUS_CALL_FLAGS_NONE, 10000, cancellable_, &DesktopNotifier::OnNotified, this);
  return true;
}

void DesktopNotifier::Close() {
  if (!connection_) return;
  if (current_id_ == 0) {
    close_pending_ = true;
    return;
  }
  g_dbus_connection_call(connection_, kName, kPath, kInterface, "CloseNotification",
                         g_variant_new("(u)", current_id_), nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr,
                         nullptr, nullptr);
}

void DesktopNotifier::OnNotified(GObject* source, GAsyncResult* result, gpointer self) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    g_error_free(error);
    return;
  }
  auto* notifier = static_cast<DesktopNotifier*>(self);
  if (!reply) {
    g_error_free(error);
    notifier->End(BalloonEnd::kClosed);
    return;
  }
  g_variant_get(reply, "(u)", &notifier->current_id_);
  g_variant_unref(reply);
  if (notifier->close_pending_) {
    notifier->close_pending_ = false;
    notifier->Close();
  }
}

void DesktopNotifier::OnSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
                               GVariant* params, gpointer anchor) {
  DesktopNotifier* notifier = CallbackAnchor<DesktopNotifier>::Resolve(anchor);
  if (!notifier) return;
  const std::string_view name(signal);
  if (name == "ActionInvoked" && g_variant_is_of_type(params, G_VARIANT_TYPE("(us)"))) {
    guint32 id = 0;
    const gchar* action = nullptr;
    g_variant_get(params, "(u&s)", &id, &action);
    if (id != 0 && id == notifier->current_id_ && std::string_view(action) == "default") {
      notifier->Close();
      notifier->current_id_ = 0;
      notifier->End(BalloonEnd::kClicked);
    }
  } else if (name == "NotificationClosed" && g_variant_is_of_type(params, G_VARIANT_TYPE("(uu)"))) {
    guint32 id = 0;
    guint32 reason = 0;
    g_variant_get(params, "(uu)", &id, &reason);
    if (id != 0 && id == notifier->current_id_) {
      notifier->current_id_ = 0;
      notifier->End(reason == kReasonExpired ? BalloonEnd::kTimedOut : BalloonEnd::kClosed);
    }
  }
}

void DesktopNotifier::End(BalloonEnd how) {
  if (handler_) handler_(how);
}

}  // namespace tellaro::platform
