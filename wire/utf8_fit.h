#pragma once

#include <cstddef>
#include <string_view>

namespace tellaro::wire {

// The longest leading part of UTF-8 `text` with at most `max_characters`
// Unicode characters and at most `max_bytes` bytes, never ending inside a
// character.
std::string_view Utf8Fit(std::string_view text, std::size_t max_characters, std::size_t max_bytes);

}  // namespace tellaro::wire
