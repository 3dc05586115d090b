#pragma once

#include <gio/gio.h>

#include <functional>
#include <string>

#include "platform/dbus/callback_anchor.h"

namespace tellaro::platform {

// The program as a client of the desktop's session manager
// (org.gnome.SessionManager, which GNOME, Xfce, MATE and others provide):
// it agrees to end with the session and is told when the session ends.
// Runs on the thread whose main context was the thread default at
// construction. Without a session manager it does nothing.
class SessionClient {
 public:
  // `end`: run when the session ends (logout, shutdown); it must finish
  // what the program has to do before it returns, since the session manager
  // is told right after that the program is done.
  SessionClient(const std::string& application_id, std::function<void()> end);
  ~SessionClient();
  SessionClient(const SessionClient&) = delete;
  SessionClient& operator=(const SessionClient&) = delete;

 private:
  static void OnRegistered(GObject* source, GAsyncResult* result, gpointer self);
  static void OnSignal(GDBusConnection*, const gchar* sender, const gchar* path, const gchar* iface,
                       const gchar* signal, GVariant* params, gpointer anchor);
  void Respond();

  CallbackAnchor<SessionClient> anchor_{this};
  GDBusConnection* connection_ = nullptr;
  GCancellable* cancellable_ = nullptr;
  std::function<void()> end_;
  std::string client_path_;
  guint signal_id_ = 0;
  bool ended_ = false;
};

}  // namespace tellaro::platform
