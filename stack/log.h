// The stack's log file: one line per event with time, sender and text.
// Level 1 errors, 2 warnings, 3 information, 4 and above SIP messages and
// detail. Nothing that reaches this file may hold a password or a key.
// The file is private to its owner and bounded: past kMaxFileBytes it becomes
// the previous file (its name plus ".1", replacing an older one) and a new one starts.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

#include "stack/status.h"

namespace tellaro::stack {

class Log {
 public:
  static constexpr int kSipMessageLevel = 4;
  static constexpr long kMaxFileBytes = 10L * 1024 * 1024;

  Log() = default;
  ~Log();
  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;

  // An empty path keeps logging off. The file is appended to.
  static std::string PreviousFile(const std::string& path) { return path + ".1"; }
  Status Open(const std::string& path, int level);
  void Close();

  int level() const;
  bool Enabled(int level) const;

  void Write(int level, std::string_view sender, std::string_view text);
  // Logs "title: status text" at level 1.
  void PrintError(std::string_view sender, std::string_view title, const Status& status);

 private:
  Status OpenLocked();
  void StartNewFileLocked();

  mutable std::mutex mutex_;
  std::string path_;
  std::FILE* file_ = nullptr;
  long size_ = 0;
  int level_ = 0;
};

}  // namespace tellaro::stack
