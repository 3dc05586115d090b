/*
 * Copies text into a std::string after GLib has repaired any invalid UTF-8, then frees GLib's
 * buffer.
 */
#include "platform/utf8_text.h"

#include <glib.h>

namespace tellaro::platform {

std::string ValidUtf8(std::string_view text) {
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string result(valid);
  g_free(valid);
  return result;
}

}  // namespace tellaro::platform
