#pragma once

#include <string>

#include "platform/autostart.h"

namespace tellaro::platform {

// An XDG autostart entry: <config>/autostart/tellaro.desktop, where <config>
// is $XDG_CONFIG_HOME (read at each call) or ~/.config.
class XdgAutostart final : public AutostartService {
 public:
  bool Enable(const std::string& executable) override;
  bool Disable() override;
  bool IsEnabled() const override;
  const std::string& LastError() const override { return last_error_; }

  // The entry's full path under the current environment.
  static std::string EntryPath();

 private:
  std::string last_error_;
};

// Absolute path of the running executable; empty when it cannot be read.
std::string RunningExecutablePath();

}  // namespace tellaro::platform
