#include "wire/utf8_fit.h"

namespace tellaro::wire {

std::string_view Utf8Fit(std::string_view text, std::size_t max_characters, std::size_t max_bytes) {
  // Both limits only get further exceeded as the prefix grows, so the answer
  // is the last character boundary at which both still hold.
  std::size_t characters = 0;
  std::size_t fitting_end = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool starts_character = (static_cast<unsigned char>(text[i]) & 0xC0U) != 0x80U;
    if (!starts_character) {
      continue;
    }
    if (characters > max_characters || i > max_bytes) {
      return text.substr(0, fitting_end);
    }
    fitting_end = i;
    ++characters;
  }
  if (characters > max_characters || text.size() > max_bytes) {
    return text.substr(0, fitting_end);
  }
  return text;
}

}  // namespace tellaro::wire
