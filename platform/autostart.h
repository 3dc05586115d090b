#pragma once

#include <string>

namespace tellaro::platform {

// Starting the program when the user logs in.
class AutostartService {
 public:
  virtual ~AutostartService() = default;
  // Registers `executable` (an absolute path) to start at login.
  virtual bool Enable(const std::string& executable) = 0;
  // Removes the registration; succeeds when none exists.
  virtual bool Disable() = 0;
  virtual bool IsEnabled() const = 0;
  // Why the last Enable or Disable failed (empty after a success).
  virtual const std::string& LastError() const = 0;
};

}  // namespace tellaro::platform
