#pragma once

#include <cstddef>
#include <string>

namespace tellaro::stack {

// A device name as the lists keep it: at most 63 characters of UTF-8, never
// cut inside a character.
inline std::string CutDeviceName(const char* text) {
  constexpr std::size_t kMaxChars = 63;
  std::string s = text != nullptr ? text : "";
  std::size_t chars = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;  // continuation byte
    if (chars == kMaxChars) return s.substr(0, i);
    ++chars;
  }
  return s;
}

}  // namespace tellaro::stack
