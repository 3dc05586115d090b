// The desktop's side of a test's own message bus: a notification daemon that
// records what it is asked and plays the user's clicks, a tray's
// StatusNotifierWatcher (with a host) that remembers the items that register
// and reads or calls them, and a session manager that ends the session. Both answer from a thread of their own, so a test
// may wait on a child process while they work.
#pragma once

#include <gio/gio.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tellaro::testing {

class DesktopServices {
 public:
  struct Notification {
    guint32 id = 0;
    guint32 replaces = 0;
    std::string summary;
    std::string body;
    std::vector<std::string> actions;  // key, label, key, label, ...
    gint32 timeout = 0;
  };

  explicit DesktopServices(const std::string& bus_address);
  ~DesktopServices();
  DesktopServices(const DesktopServices&) = delete;
  DesktopServices& operator=(const DesktopServices&) = delete;

  // True when the well-known names are all owned.
  bool Running() const { return running_; }

  // Notification daemon.
  std::vector<Notification> Notified() const;
  std::vector<guint32> Closed() const;
  // The user chose `action` on notification `id` ("default" is a click on it);
  // the notification then closes, as most daemons do.
  void InvokeAction(guint32 id, const std::string& action);

  // Tray: the bus name of the newest item that registered ("" for none), and
  // its properties and methods.
  std::string Item() const;
  // A property of the item's interface `interface` (nullptr when it cannot be read); the caller unrefs it.
  GVariant* ItemProperty(const char* interface, const char* path, const char* name);
  // Calls a method of the item; the reply or nullptr; the caller unrefs it.
  GVariant* CallItem(const char* path, const char* interface, const char* method, GVariant* params);

  // Session manager: whether a client registered, the logout (QueryEndSession
  // then EndSession to every client), and how many answers came back.
  bool ClientRegistered() const;
  void EndSession();
  int EndSessionResponses() const;

 private:
  void Run(std::string address);
  static void OnNotificationsCall(GDBusConnection*, const gchar* sender, const gchar* path, const gchar* iface,
                                  const gchar* method, GVariant* params, GDBusMethodInvocation* invocation,
                                  gpointer self);
  static void OnWatcherCall(GDBusConnection*, const gchar* sender, const gchar* path, const gchar* iface,
                            const gchar* method, GVariant* params, GDBusMethodInvocation* invocation, gpointer self);
  static void OnSessionCall(GDBusConnection*, const gchar* sender, const gchar* path, const gchar* iface,
                            const gchar* method, GVariant* params, GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* OnWatcherGet(GDBusConnection*, const gchar* sender, const gchar* path, const gchar* iface,
                                const gchar* property, GError** error, gpointer self);
  void Emit(const char* signal, GVariant* params);

  mutable std::mutex mutex_;
  std::condition_variable started_;
  bool ready_ = false;
  bool running_ = false;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* connection_ = nullptr;
  guint32 next_id_ = 1;
  std::vector<Notification> notified_;
  std::vector<guint32> closed_;
  std::string item_;
  bool client_registered_ = false;
  int end_session_responses_ = 0;
  std::thread thread_;
};

}  // namespace tellaro::testing
