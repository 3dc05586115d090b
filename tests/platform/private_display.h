#pragma once

#include <gio/gio.h>

#include <string>

namespace tellaro::platform::testing {

// An X server of the test's own (Xvfb, 1280 x 800), with GTK initialised on
// it. GTK can be initialised once per process, so the display lives until
// the process ends.
class PrivateDisplay {
 public:
  // Starts the server and GTK the first time; true when GTK runs on it.
  static bool Ready();

 private:
  PrivateDisplay();
  ~PrivateDisplay();

  GSubprocess* server_ = nullptr;
  bool ready_ = false;
};

}  // namespace tellaro::platform::testing
