#pragma once

#include <gio/gio.h>

#include <functional>

#include "platform/dbus/callback_anchor.h"
#include "platform/notifier.h"

namespace tellaro::platform {

// Balloons through the desktop's org.freedesktop.Notifications service. A
// click on the balloon arrives as its "default" action. Runs on the thread
// whose main context was the thread default at construction.
class DesktopNotifier final : public Notifier {
 public:
  // `connection`: the bus to use; nullptr means the session bus.
  explicit DesktopNotifier(GDBusConnection* connection = nullptr);
  ~DesktopNotifier() override;
  DesktopNotifier(const DesktopNotifier&) = delete;
  DesktopNotifier& operator=(const DesktopNotifier&) = delete;

  void SetEndHandler(std::function<void(BalloonEnd)> handler) override;
  bool Show(std::string_view title, std::string_view text, int timeout_ms) override;
  void Close() override;

  // True once the service has taken the balloon and until it ends.
  bool Up() const { return current_id_ != 0; }

 private:
  static void OnNotified(GObject* source, GAsyncResult* result, gpointer self);
  static void OnSignal(GDBusConnection*, const gchar* sender, const gchar* path, const gchar* iface,
                       const gchar* signal, GVariant* params, gpointer anchor);
  void End(BalloonEnd how);

  CallbackAnchor<DesktopNotifier> anchor_{this};
  GDBusConnection* connection_ = nullptr;
  GCancellable* cancellable_ = nullptr;
  std::function<void(BalloonEnd)> handler_;
  guint signal_id_ = 0;
  guint32 current_id_ = 0;     // the balloon that is up; 0 for none
  bool close_pending_ = false;  // Close() came before the service told the id
};

}  // namespace tellaro::platform
