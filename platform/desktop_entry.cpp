/*
 * Builds a desktop entry's Exec value for a program path in three passes: validation, Exec
 * quoting, then doubling of backslashes as a string value needs.
 */
#include "platform/desktop_entry.h"

#include <glib.h>

namespace tellaro::platform {
namespace {

bool IsReserved(char c) {
  constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
  return kReserved.find(c) != std::string_view::npos;
}

bool NeedsEscapeInQuotes(char c) { return c == '"' || c == '`' || c == '$' || c == '\\'; }

}  // namespace

std::optional<std::string> DesktopExecValue(std::string_view program) {
  if (program.empty() || !g_utf8_validate(program.data(), static_cast<gssize>(program.size()), nullptr))
    return std::nullopt;
  bool quote = false;
  for (const char c : program) {
    // Control characters, tab and newline among them, reject the path; any reserved character
    // makes the whole path quoted.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::nullopt;
    quote = quote || IsReserved(c);
  }

  // First the Exec quoting rules, then the escapes every string value gets.
  std::string exec;
  if (quote) exec += '"';
  for (const char c : program) {
    // Example: /opt/a b$ becomes "/opt/a b\$" here, and the pass below doubles the backslash to
    // "/opt/a b\\$". A '%' is doubled whether quoted or not.
    if (quote && NeedsEscapeInQuotes(c)) exec += '\\';
    exec += c;
    if (c == '%') exec += '%';
  }
  if (quote) exec += '"';

  std::string value;
  for (const char c : exec) {
    if (c == '\\') value += '\\';
    value += c;
  }
  return value;
}

}  // namespace tellaro::platform
