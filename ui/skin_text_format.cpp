#include "ui/skin_text_format.h"

namespace tellaro::ui {

std::string FormatSkinText(std::string_view pattern, std::string_view value) {
  std::string out;
  out.reserve(pattern.size() + value.size());
  bool filled = false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%' || i + 1 == pattern.size()) {
      out += pattern[i];
      continue;
    }
    const char next = pattern[i + 1];
    if (next == '%') {
      out += '%';
      ++i;
    } else if ((next == 's' || next == 'd') && !filled) {
      out += value;
      filled = true;
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

}  // namespace tellaro::ui
