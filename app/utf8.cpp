/*
 * Counts characters by counting every byte that is not a continuation byte (10xxxxxx).
 * TruncateUtf8 cuts just before the lead byte of character max_chars+1, so "aé" with max_chars 1
 * returns "a".
 */
#include "app/utf8.h"

namespace tellaro {
namespace {

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

std::string TruncateUtf8(std::string_view text, std::size_t max_chars) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (IsContinuation(static_cast<unsigned char>(text[i]))) continue;
    if (chars == max_chars) return std::string(text.substr(0, i));
    ++chars;
  }
  return std::string(text);
}

std::size_t Utf8Length(std::string_view text) {
  std::size_t chars = 0;
  for (char c : text) chars += IsContinuation(static_cast<unsigned char>(c)) ? 0 : 1;
  return chars;
}

}  // namespace tellaro
