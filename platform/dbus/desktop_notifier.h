#pragma once

#include <gio/gio.h>

#include <functional>
#include <vector>

#include "platform/dbus/callback_anchor.h"
#include "platform/notifier.h"

namespace tellaro::platform {

// Balloons and call notifications through the desktop's
// org.freedesktop.Notifications service. A click on a notification arrives
// as its "default" action; a ringing call's buttons as "answer" and
// "decline". Runs on the thread whose main context was the thread default at
// construction.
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
  void SetCallActionHandler(std::function<void(CallAction)> handler) override;
  void ShowIncomingCall(const CallNotice& notice) override;
  void WithdrawIncomingCall() override;
  void ShowMissedCall(const CallNotice& notice) override;
  void WithdrawMissedCall() override;

  // True once the service has taken the balloon and until it ends.
  bool Up() const { return balloon_.id != 0; }

 private:
  // One notification the program keeps up at a time of its kind.
  struct Slot {
    DesktopNotifier* owner;
    guint32 id = 0;               // the one that is up; 0 for none
    bool close_pending = false;   // withdrawn before the service told the id
  };

  bool Notify(Slot& slot, std::string_view title, std::string_view text, const std::vector<const char*>& actions,
              guchar urgency, bool transient, int timeout_ms);
  void Withdraw(Slot& slot);
  static void OnNotified(GObject* source, GAsyncResult* result, gpointer slot);
  static void OnSignal(GDBusConnection*, const gchar* sender, const gchar* path, const gchar* iface,
                       const gchar* signal, GVariant* params, gpointer anchor);
  void OnAction(guint32 id, std::string_view action);
  void OnClosed(guint32 id, guint32 reason);
  void End(BalloonEnd how);

  CallbackAnchor<DesktopNotifier> anchor_{this};
  GDBusConnection* connection_ = nullptr;
  GCancellable* cancellable_ = nullptr;
  std::function<void(BalloonEnd)> handler_;
  std::function<void(CallAction)> call_handler_;
  guint signal_id_ = 0;
  Slot balloon_{this};
  Slot incoming_{this};
  Slot missed_{this};
};

}  // namespace tellaro::platform
