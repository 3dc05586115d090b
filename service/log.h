// Plain-text event log of the service on standard error, one time-stamped entry per event.
#pragma once

#include <string>
#include <string_view>

namespace tellaro::service {

void LogLine(std::string_view text);

// Off for callers that drive the service's parsers in bulk rather than serve calls.
void SetLogging(bool enabled);

// Outside text made safe for one log line: bytes outside visible ASCII become '?'.
std::string Printable(std::string_view text);

[[gnu::format(printf, 1, 2)]] void Logf(const char* format, ...);

}  // namespace tellaro::service
