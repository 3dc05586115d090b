/*
 * Wraps a GApplication so that one process owns the application's name on the session bus and
 * later processes pass a number to it. The constructor installs a "show" action that takes a
 * string. Register decides the role. HandOver activates that action remotely from a later start,
 * and OnShow delivers the string to the handler in the first start. The destructor detaches the
 * action's callback before releasing the application.
 */
#include "platform/dbus/single_instance.h"

namespace tellaro::platform {
namespace {

constexpr const char* kShowAction = "show";

}  // namespace

SingleInstance::SingleInstance(const char* application_id)
    : application_(g_application_new(application_id, G_APPLICATION_DEFAULT_FLAGS)) {
  GSimpleAction* show = g_simple_action_new(kShowAction, G_VARIANT_TYPE_STRING);
  // The object's address is the callback data, which is why the destructor disconnects by that
  // same pointer.
  g_signal_connect(show, "activate", G_CALLBACK(&SingleInstance::OnShow), this);
  g_action_map_add_action(G_ACTION_MAP(application_), G_ACTION(show));
  // The action map holds its own reference, so the local one can be dropped.
  g_object_unref(show);
}

SingleInstance::~SingleInstance() {
  // The action may outlive this object inside GLib; it must not call back.
  if (GAction* show = g_action_map_lookup_action(G_ACTION_MAP(application_), kShowAction)) {
    g_signal_handlers_disconnect_by_data(show, this);
  }
  g_object_unref(application_);
}

SingleInstance::Role SingleInstance::Register() {
  GError* error = nullptr;
  // A failed registration means running alone, as with no session bus; the error is freed because
  // only the outcome matters.
  if (!g_application_register(application_, nullptr, &error)) {
    g_error_free(error);
    return Role::kAlone;
  }
  // After registering, is_remote tells whether another process already held the name.
  return g_application_get_is_remote(application_) ? Role::kLater : Role::kFirst;
}

bool SingleInstance::HandOver(const std::string& number) {
  GDBusConnection* connection = g_application_get_dbus_connection(application_);
  // Only a remote application with a bus connection can forward the request.
  if (!connection || !g_application_get_is_remote(application_)) return false;
  g_action_group_activate_action(G_ACTION_GROUP(application_), kShowAction, g_variant_new_string(number.c_str()));
  // The request is queued on the bus connection; it must leave before the process ends.
  return g_dbus_connection_flush_sync(connection, nullptr, nullptr);
}

void SingleInstance::OnShow(GSimpleAction*, GVariant* parameter, gpointer self) {
  auto* instance = static_cast<SingleInstance*>(self);
  if (instance->handler_) instance->handler_(g_variant_get_string(parameter, nullptr));
}

}  // namespace tellaro::platform
