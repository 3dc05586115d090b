/*
 * Drives desktop notifications over D-Bus with three slots: the balloon, the ringing call and the
 * missed call. Notify sends an asynchronous Notify call, and OnNotified stores the id the server
 * assigns in the slot. Withdraw closes a slot by that id; if the id has not arrived yet, it sets
 * close_pending, and OnNotified then closes the slot as soon as the id comes in. Server signals
 * reach OnSignal through the anchor and are matched by id in OnAction or OnClosed. Those clear the
 * slot and tell the balloon end handler or the call action handler.
 */
#include "platform/dbus/desktop_notifier.h"

#include <optional>
#include <string>

#include "text/utf8.h"

namespace tellaro::platform {
namespace {

constexpr const char* kName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";

// Reasons of NotificationClosed.
constexpr guint32 kReasonExpired = 1;

constexpr guchar kUrgencyNormal = 1;
constexpr guchar kUrgencyCritical = 2;

// Action keys; "default" is a click on the notification itself.
constexpr const char* kDefault = "default";
constexpr const char* kAnswer = "answer";
constexpr const char* kDecline = "decline";

}  // namespace

DesktopNotifier::DesktopNotifier(GDBusConnection* connection) : cancellable_(g_cancellable_new()) {
  // An injected connection gets its own reference, so the destructor can unref it either way. If
  // the session-bus lookup fails, connection_ stays null and every later call does nothing, with
  // Notify returning false.
  connection_ = connection ? G_DBUS_CONNECTION(g_object_ref(connection))
                           : g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!connection_) return;
  // The anchor, not `this`, is the user data, so a signal dispatched after destruction finds no
  // notifier.
  signal_id_ = g_dbus_connection_signal_subscribe(connection_, kName, kInterface, nullptr, kPath, nullptr,
                                                  G_DBUS_SIGNAL_FLAGS_NONE, &DesktopNotifier::OnSignal,
                                                  anchor_.Data(), &CallbackAnchor<DesktopNotifier>::Release);
}

DesktopNotifier::~DesktopNotifier() {
  // Cancelling first makes pending Notify replies end with G_IO_ERROR_CANCELLED, and OnNotified
  // drops those before touching a slot of this object.
  g_cancellable_cancel(cancellable_);
  if (connection_) {
    g_dbus_connection_signal_unsubscribe(connection_, signal_id_);
    g_object_unref(connection_);
  }
  g_object_unref(cancellable_);
}

void DesktopNotifier::SetEndHandler(std::function<void(BalloonEnd)> handler) { handler_ = std::move(handler); }

void DesktopNotifier::SetCallActionHandler(std::function<void(CallAction)> handler) {
  call_handler_ = std::move(handler);
}

bool DesktopNotifier::Show(std::string_view title, std::string_view text, int timeout_ms) {
  // Only the balloon is transient and takes the caller's timeout; the call notifications pass 0.
  return Notify(balloon_, title, text, {kDefault, "Tellaro"}, kUrgencyNormal, true, timeout_ms);
}

void DesktopNotifier::Close() { Withdraw(balloon_); }

void DesktopNotifier::ShowIncomingCall(const CallNotice& notice) {
  // These strings must live until Notify has built its variant, since the action list holds their
  // c_str pointers.
  const std::string answer = text::ValidUtf8(notice.answer_label);
  const std::string decline = text::ValidUtf8(notice.decline_label);
  // Never expires: the call rings until it is answered, declined or given up.
  Notify(incoming_, notice.title, notice.text,
         {kDefault, "Tellaro", kAnswer, answer.c_str(), kDecline, decline.c_str()}, kUrgencyCritical, false, 0);
}

void DesktopNotifier::WithdrawIncomingCall() { Withdraw(incoming_); }

void DesktopNotifier::ShowMissedCall(const CallNotice& notice) {
  // Unlike the ringing call, it is shown at normal urgency and offers only the default action.
  Notify(missed_, notice.title, notice.text, {kDefault, "Tellaro"}, kUrgencyNormal, false, 0);
}

void DesktopNotifier::WithdrawMissedCall() { Withdraw(missed_); }

bool DesktopNotifier::Notify(Slot& slot, std::string_view title, std::string_view text,
                             const std::vector<const char*>& actions, guchar urgency, bool transient,
                             int timeout_ms) {
  if (!connection_) return false;
  const std::string summary = text::ValidUtf8(title);
  const std::string body = text::ValidUtf8(text);
  GVariantBuilder action_list;
  g_variant_builder_init(&action_list, G_VARIANT_TYPE("as"));
  for (const char* action : actions) g_variant_builder_add(&action_list, "s", action);
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "urgency", g_variant_new_byte(urgency));
  // A transient notification is not kept by the server once it goes away.
  if (transient) g_variant_builder_add(&hints, "{sv}", "transient", g_variant_new_boolean(TRUE));
  // Bodies may carry markup on some servers: plain text must not be read as such.
  gchar* escaped = g_markup_escape_text(body.c_str(), -1);
  // slot.id is sent as the id to replace, so a slot already up is updated in place; 0 asks for a
  // new notification.
  GVariant* params = g_variant_new("(susssasa{sv}i)", "Tellaro", slot.id, "", summary.c_str(), escaped,
                                   &action_list, &hints, timeout_ms);
  g_free(escaped);
  // A new Notify cancels an earlier withdrawal that is still waiting for its id.
  slot.close_pending = false;
  // The slot's address is the callback data, and the reply is due within 10 s.
  g_dbus_connection_call(connection_, kName, kPath, kInterface, "Notify", params, G_VARIANT_TYPE("(u)"),
                         G_DBUS_CALL_FLAGS_NONE, 10000, cancellable_, &DesktopNotifier::OnNotified, &slot);
  return true;
}

void DesktopNotifier::Withdraw(Slot& slot) {
  if (!connection_) return;
  // For example, after Show and then Close before the reply arrives, the id is still 0, so only
  // close_pending is set and OnNotified sends the close later.
  if (slot.id == 0) {
    slot.close_pending = true;
    return;
  }
  // No reply is awaited. The slot keeps its id until NotificationClosed arrives or the caller
  // clears it.
  g_dbus_connection_call(connection_, kName, kPath, kInterface, "CloseNotification", g_variant_new("(u)", slot.id),
                         nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr, nullptr);
}

void DesktopNotifier::OnNotified(GObject* source, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    g_error_free(error);
    return;
  }
  // The cancellable outlives no notifier: the slot is still there.
  auto* slot = static_cast<Slot*>(data);
  DesktopNotifier* notifier = slot->owner;
  if (!reply) {
    g_error_free(error);
    // A failed Notify ends the balloon as closed; the call slots fail without notice.
    if (slot == &notifier->balloon_) notifier->End(BalloonEnd::kClosed);
    return;
  }
  g_variant_get(reply, "(u)", &slot->id);
  g_variant_unref(reply);
  // Once the id is known, the withdrawal asked for earlier is sent.
  if (slot->close_pending) {
    slot->close_pending = false;
    notifier->Withdraw(*slot);
  }
}

void DesktopNotifier::OnSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
                               GVariant* params, gpointer anchor) {
  DesktopNotifier* notifier = CallbackAnchor<DesktopNotifier>::Resolve(anchor);
  if (!notifier) return;
  const std::string_view name(signal);
  // Parameters are type-checked before unpacking, so a signal with a different shape is ignored.
  if (name == "ActionInvoked" && g_variant_is_of_type(params, G_VARIANT_TYPE("(us)"))) {
    guint32 id = 0;
    const gchar* action = nullptr;
    g_variant_get(params, "(u&s)", &id, &action);
    // Id 0 is skipped here, or it would match an empty slot.
    if (id != 0) notifier->OnAction(id, action);
  } else if (name == "NotificationClosed" && g_variant_is_of_type(params, G_VARIANT_TYPE("(uu)"))) {
    guint32 id = 0;
    guint32 reason = 0;
    g_variant_get(params, "(uu)", &id, &reason);
    if (id != 0) notifier->OnClosed(id, reason);
  }
}

void DesktopNotifier::OnAction(guint32 id, std::string_view action) {
  // Servers differ in whether an action also closes the notification: it is
  // closed here either way, and forgotten before the handler runs.
  std::optional<CallAction> chosen;
  if (id == balloon_.id) {
    // The balloon has only the default action; any other key is ignored.
    if (action != kDefault) return;
    Withdraw(balloon_);
    // Clearing the id right after withdrawing means the NotificationClosed that follows matches no
    // slot, so End is not called a second time.
    balloon_.id = 0;
    End(BalloonEnd::kClicked);
    return;
  }
  if (id == incoming_.id) {
    if (action == kAnswer) chosen = CallAction::kAnswer;
    else if (action == kDecline) chosen = CallAction::kDecline;
    // A click on the ringing call's notification brings the window, as on a missed one.
    else if (action == kDefault) chosen = CallAction::kOpen;
    else return;
    Withdraw(incoming_);
    // Cleared for the same reason as the balloon: the close that follows must not match this slot.
    incoming_.id = 0;
  } else if (id == missed_.id && action == kDefault) {
    Withdraw(missed_);
    missed_.id = 0;
    chosen = CallAction::kOpen;
  }
  // Only the incoming and missed branches set `chosen`; an action on any other id does nothing.
  if (chosen && call_handler_) call_handler_(*chosen);
}

void DesktopNotifier::OnClosed(guint32 id, guint32 reason) {
  if (id == balloon_.id) {
    balloon_.id = 0;
    // Reason 1 (expired) maps to kTimedOut; any other reason reports kClosed.
    End(reason == kReasonExpired ? BalloonEnd::kTimedOut : BalloonEnd::kClosed);
  } else if (id == incoming_.id) {
    // Call slots are only forgotten; no handler runs when they close.
    incoming_.id = 0;
  } else if (id == missed_.id) {
    missed_.id = 0;
  }
}

void DesktopNotifier::End(BalloonEnd how) {
  if (handler_) handler_(how);
}

}  // namespace tellaro::platform
