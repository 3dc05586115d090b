/*
 * Counts, locates and cuts UTF-8 text by character, treating each byte that is not a continuation
 * byte as the start of one character. Utf8Truncate is built on Utf8Offset. AppendUtf8 encodes a
 * single code point. ValidUtf8 leaves the repair to GLib and copies the result into a std::string.
 */
#include "text/utf8.h"

#include <glib.h>

namespace tellaro::text {
namespace {

// Continuation bytes have the form 10xxxxxx, e.g. 0xA9 & 0xC0 == 0x80.
bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

std::size_t Utf8Length(std::string_view text) {
  std::size_t n = 0;
  for (char c : text)
    if (!IsContinuation(static_cast<unsigned char>(c))) ++n;
  return n;
}

// Counts lead bytes down to zero: for "aé" (61 C3 A9), index 1 returns 1 and index 2 runs past the
// end and returns 3.
std::size_t Utf8Offset(std::string_view text, std::size_t index) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (!IsContinuation(static_cast<unsigned char>(text[i]))) {
      if (index == 0) return i;
      --index;
    }
    ++i;
  }
  return text.size();
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    // Surrogates D800..DFFF append nothing.
    if (cp >= 0xD800 && cp <= 0xDFFF) return;
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x110000) {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string Utf8Truncate(std::string_view text, std::size_t max_chars) {
  // The offset is a lead byte or the end, so the cut never splits a sequence.
  return std::string(text.substr(0, Utf8Offset(text, max_chars)));
}

std::string ValidUtf8(std::string_view text) {
  // GLib returns a newly allocated string, which is copied and then released with g_free.
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string result(valid);
  g_free(valid);
  return result;
}

}  // namespace tellaro::text
