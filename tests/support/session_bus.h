#pragma once

#include <gio/gio.h>

#include <string>

namespace tellaro::testing {

// A message bus of the caller's own (dbus-daemon with the session
// configuration), ended when the object goes. A program given its address
// meets none of the desktop's tray hosts or notification services.
class SessionBus {
 public:
  SessionBus();
  ~SessionBus();
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;

  // For DBUS_SESSION_BUS_ADDRESS; empty when the daemon did not start.
  const std::string& address() const { return address_; }

  // Whether `name` has an owner on this bus, asked without starting one.
  bool NameOwned(const char* name) const;

 private:
  GSubprocess* daemon_ = nullptr;
  std::string address_;
};

}  // namespace tellaro::testing
