// Plain-text event log of the service on standard error, one time-stamped entry per event.
#pragma once

#include <string>
#include <string_view>

namespace tellaro::service {

void log_line(std::string_view text);

// Off for callers that drive the service's parsers in bulk rather than serve calls.
void set_logging(bool enabled);

// Outside text made safe for one log line: bytes outside visible ASCII become '?'.
std::string printable(std::string_view text);

[[gnu::format(printf, 1, 2)]] void logf(const char* format, ...);

}  // namespace tellaro::service
