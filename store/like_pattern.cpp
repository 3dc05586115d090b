/*
 * Builds an escaped LIKE pattern for substring search.
 */
#include "store/like_pattern.h"

namespace tellaro {

std::string ContainsPattern(std::string_view text) {
  std::string pattern = "%";
  pattern.reserve(text.size() + 2);
  for (const char c : text) {
    // For "a_b%" the pattern is "%a\_b\%%".
    if (c == '%' || c == '_' || c == kLikeEscape) pattern += kLikeEscape;
    pattern += c;
  }
  pattern += '%';
  return pattern;
}

}  // namespace tellaro
