// The environment for the programs a test runs and reads (pactl, parec,
// sipp, kamailio, baresip, xdotool, the test service, ...): this process's
// own with LC_ALL=C and no LANGUAGE, so their messages, and the numbers in
// them, read the same whatever locale the test set for the phone itself.
#pragma once

#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

namespace tellaro::testing {

class CLocaleEnvironment {
 public:
  // Copies the environment as it is now: made before a fork, so that the
  // child only has to exec.
  CLocaleEnvironment() {
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string_view text(*entry);
      if (!text.starts_with("LC_ALL=") && !text.starts_with("LANGUAGE=")) entries_.emplace_back(text);
    }
    entries_.emplace_back("LC_ALL=C");
    for (std::string& entry : entries_) pointers_.push_back(entry.data());
    pointers_.push_back(nullptr);
  }
  CLocaleEnvironment(const CLocaleEnvironment&) = delete;
  CLocaleEnvironment& operator=(const CLocaleEnvironment&) = delete;

  // For execve, posix_spawn and g_spawn: valid while this object lives.
  char** get() { return pointers_.data(); }

 private:
  std::vector<std::string> entries_;
  std::vector<char*> pointers_;
};

}  // namespace tellaro::testing
