/*
 * Writes event log entries to standard error, each prefixed with the local time to the
 * millisecond. A process-wide flag turns all output off, and a mutex keeps entries from different
 * threads from interleaving. Logf formats its arguments into a fixed buffer and passes the text to
 * LogLine, which adds the stamp and writes the entry.
 */
#include "log.h"

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

namespace tellaro::service {
namespace {

std::mutex log_mutex;
std::atomic<bool> logging{true};

std::string TimeStamp() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  // Milliseconds within the current second: an epoch time ending in 1234 ms gives 234, printed as
  // ".234" after the HH:MM:SS part.
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[40];
  const std::size_t used = std::strftime(text, sizeof text, "%H:%M:%S", &local);
  std::snprintf(text + used, sizeof text - used, ".%03lld", static_cast<long long>(millis));
  return text;
}

}  // namespace

void SetLogging(bool enabled) { logging = enabled; }

void LogLine(std::string_view text) {
  if (!logging) {
    return;
  }
  const std::string stamp = TimeStamp();
  // The stamp is built before the lock is taken, so only the write and the flush are serialised.
  const std::lock_guard lock(log_mutex);
  std::fprintf(stderr, "%s %.*s\n", stamp.c_str(), static_cast<int>(text.size()), text.data());
  std::fflush(stderr);
}

std::string Printable(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c < ' ' || c > '~') {
      c = '?';
    }
  }
  return out;
}

void Logf(const char* format, ...) {
  if (!logging) {
    return;
  }
  char buffer[1024];
  va_list args;
  va_start(args, format);
  // Text longer than 1023 characters is cut off.
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  LogLine(buffer);
}

}  // namespace tellaro::service
