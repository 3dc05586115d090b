/*
 * Keeps one append-mode log file behind a mutex. Open records the path and level and opens the
 * file through OpenLocked. Write stamps each line with the local time and rotates to PreviousFile
 * when the next line would push the file past kMaxFileBytes. size_ starts from the file's size on
 * disk when it is opened, so the limit holds across reopens. Every public method takes mutex_, and
 * the Locked helpers expect it to be held already.
 */
#include "stack/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace tellaro::stack {

Log::~Log() { Close(); }

Status Log::Open(const std::string& path, int level) {
  std::lock_guard lock(mutex_);
  if (file_) std::fclose(file_);
  file_ = nullptr;
  level_ = level;
  path_ = path;
  if (path.empty()) return Status();
  return OpenLocked();
}

Status Log::OpenLocked() {
  // SIP messages name the account and its peers: the file is the owner's alone, also when an
  // older one was made with wider rights.
  const int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return Status::FromErrno(errno, "cannot open log file");
  struct stat info {};
  // fchmod is needed because the mode given to open applies only when the file is created. Until
  // fdopen succeeds, the descriptor is closed here by hand.
  if (::fchmod(fd, 0600) != 0 || ::fstat(fd, &info) != 0 || !(file_ = ::fdopen(fd, "a"))) {
    const int error = errno;
    ::close(fd);
    return Status::FromErrno(error, "cannot open log file");
  }
  size_ = static_cast<long>(info.st_size);
  return Status();
}

void Log::StartNewFileLocked() {
  std::fclose(file_);
  file_ = nullptr;
  // The current file takes the previous name, replacing any earlier file there. The Status of the
  // reopen is dropped, so a failed reopen leaves file_ null, and Write returns without writing.
  std::rename(path_.c_str(), PreviousFile(path_).c_str());
  OpenLocked();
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

bool Log::Enabled(int level) const {
  std::lock_guard lock(mutex_);
  return file_ && level <= level_;
}

void Log::Write(int level, std::string_view sender, std::string_view text) {
  std::lock_guard lock(mutex_);
  if (!file_ || level > level_) return;
  const auto now = std::chrono::system_clock::now();
  const std::time_t secs = std::chrono::system_clock::to_time_t(now);
  // The millisecond part, 0..999, that follows the seconds in the stamp.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&secs, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%H:%M:%S", &local);
  // The template counts the stamp, the two spaces and the newline, which is 15 characters. For
  // example, a 5-character sender and 20-character text give 40 bytes.
  const long length = static_cast<long>(sizeof "00:00:00.000  \n" - 1 + sender.size() + text.size());
  // An empty file is never rotated, so a single line longer than the limit is still written rather
  // than rotating on every call.
  if (size_ > 0 && size_ + length > kMaxFileBytes) {
    StartNewFileLocked();
    if (!file_) return;
  }
  const int written = std::fprintf(file_, "%s.%03d %.*s %.*s\n", stamp, static_cast<int>(ms),
                                   static_cast<int>(sender.size()), sender.data(), static_cast<int>(text.size()),
                                   text.data());
  std::fflush(file_);
  // Only what fprintf reports is counted, so a failed write adds nothing.
  if (written > 0) size_ += written;
}

void Log::PrintError(std::string_view sender, std::string_view title, const Status& status) {
  std::string line(title);
  line += ": ";
  line += status.text();
  // Level 1 is the error level.
  Write(1, sender, line);
}

}  // namespace tellaro::stack
