#pragma once

#include <string>

#include "platform/autostart.h"

namespace tellaro::platform {

// Autostart kept in memory; a test can make every change fail, as a
// read-only configuration folder would.
class MemoryAutostart final : public AutostartService {
 public:
  bool Enable(const std::string& executable) override;
  bool Disable() override;
  bool IsEnabled() const override { return !executable_.empty(); }
  const std::string& LastError() const override { return last_error_; }

  void SetFailing(bool failing) { failing_ = failing; }
  const std::string& executable() const { return executable_; }

 private:
  std::string executable_;
  std::string last_error_;
  bool failing_ = false;
};

}  // namespace tellaro::platform
