#include "platform/launchable_uri.h"

#include <glib.h>

namespace tellaro::platform {

std::optional<std::string> LaunchableUri(std::string_view target) {
  const std::string text(target);
  if (text.empty() || text.find('\0') != std::string::npos) return std::nullopt;
  if (text.front() == '/') {
    gchar* uri = g_filename_to_uri(text.c_str(), nullptr, nullptr);
    if (!uri) return std::nullopt;
    std::string result(uri);
    g_free(uri);
    return result;
  }
  // A URI never holds a raw blank or control character.
  for (const char c : text)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return std::nullopt;
  gchar* scheme = g_uri_parse_scheme(text.c_str());
  if (!scheme) return std::nullopt;
  gchar* folded = g_ascii_strdown(scheme, -1);
  const std::string lower(folded);
  g_free(folded);
  g_free(scheme);
  // Only web pages and local files: a stored value must not start arbitrary handlers.
  if (lower != "http" && lower != "https" && lower != "file") return std::nullopt;
  if (!g_uri_is_valid(text.c_str(), G_URI_FLAGS_NONE, nullptr)) return std::nullopt;
  return text;
}

}  // namespace tellaro::platform
