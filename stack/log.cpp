#include "stack/log.h"

#include <cerrno>
#include <chrono>
#include <ctime>

namespace tellaro::stack {

Log::~Log() { Close(); }

Status Log::Open(const std::string& path, int level) {
  std::lock_guard lock(mutex_);
  if (file_) std::fclose(file_);
  file_ = nullptr;
  level_ = level;
  if (path.empty()) return Status();
  file_ = std::fopen(path.c_str(), "a");
  if (!file_) return Status::FromErrno(errno, "cannot open log file");
  return Status();
}

void Log::Close() {
  std::lock_guard lock(mutex_);
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

int Log::level() const {
  std::lock_guard lock(mutex_);
  return level_;
}

void Log::SetLevel(int level) {
  std::lock_guard lock(mutex_);
  level_ = level;
}

bool Log::Enabled(int level) const {
  std::lock_guard lock(mutex_);
  return file_ && level <= level_;
}

void Log::Write(int level, std::string_view sender, std::string_view text) {
  std::lock_guard lock(mutex_);
  if (!file_ || level > level_) return;
  const auto now = std::chrono::system_clock::now();
  const std::time_t secs = std::chrono::system_clock::to_time_t(now);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&secs, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%H:%M:%S", &local);
  std::fprintf(file_, "%s.%03d %.*s %.*s\n", stamp, static_cast<int>(ms), static_cast<int>(sender.size()),
               sender.data(), static_cast<int>(text.size()), text.data());
  std::fflush(file_);
}

void Log::PrintError(std::string_view sender, std::string_view title, const Status& status) {
  std::string line(title);
  line += ": ";
  line += status.text();
  Write(1, sender, line);
}

}  // namespace tellaro::stack
