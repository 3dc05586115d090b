/*
 * Keeps the enabled executable in memory and clears LastError on every call, setting it again only
 * when a change is refused.
 */
#include "support/desktop/memory_autostart.h"

namespace tellaro::platform {

bool MemoryAutostart::Enable(const std::string& executable) {
  last_error_.clear();
  if (failing_ || executable.empty() || executable.front() != '/') {
    last_error_ = failing_ ? "the autostart folder is not writable" : "the program path is not absolute";
    return false;
  }
  executable_ = executable;
  return true;
}

bool MemoryAutostart::Disable() {
  last_error_.clear();
  // Disabling when nothing is enabled succeeds even while failing.
  if (failing_ && IsEnabled()) {
    last_error_ = "the autostart folder is not writable";
    return false;
  }
  executable_.clear();
  return true;
}

}  // namespace tellaro::platform
