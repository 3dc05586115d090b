#pragma once

#include <gio/gio.h>

#include <functional>

#include "support/session_bus.h"

namespace tellaro::platform::testing {

// A message bus of the test's own, with connections to it.
class PrivateBus {
 public:
  bool Running() const { return !bus_.address().empty(); }
  // A new connection to the bus (the caller unrefs it), or nullptr.
  GDBusConnection* Connect() const;

 private:
  tellaro::testing::SessionBus bus_;
};

// Runs the default main context until `done` holds; false when it still does
// not after a generous time.
bool SpinUntil(const std::function<bool()>& done);

// Calls a method without blocking the main context (the callee may live in
// this process) and returns the reply, or nullptr on an error.
GVariant* CallAndWait(GDBusConnection* connection, const char* destination, const char* path,
                      const char* interface, const char* method, GVariant* params);

// Returns once the bus has handled everything sent on `connection` before,
// such as the match rule of a signal subscription; signals from other
// connections are only routed to it after that.
void SyncWithBus(GDBusConnection* connection);

// Asks the bus for a well-known name; true when it is now owned.
bool OwnName(GDBusConnection* connection, const char* name);
void ReleaseName(GDBusConnection* connection, const char* name);

}  // namespace tellaro::platform::testing
