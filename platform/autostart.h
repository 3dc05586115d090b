#pragma once

#include <string>

namespace tellaro::platform {

// The option the login entry starts the program with, so that it knows the
// desktop, not the user, started it.
inline constexpr char kStartedAtLoginOption[] = "--autostart";

// Starting the program when the user logs in.
class AutostartService {
 public:
  virtual ~AutostartService() = default;
  // Registers `executable` (an absolute path) to start at login, given
  // kStartedAtLoginOption.
  virtual bool Enable(const std::string& executable) = 0;
  // Removes the registration; succeeds when none exists.
  virtual bool Disable() = 0;
  virtual bool IsEnabled() const = 0;
  // Why the last Enable or Disable failed (empty after a success).
  virtual const std::string& LastError() const = 0;
};

}  // namespace tellaro::platform
