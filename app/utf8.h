#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tellaro {

// The longest prefix of `text` holding at most `max_chars` Unicode characters,
// never ending inside a multi-byte sequence.
std::string TruncateUtf8(std::string_view text, std::size_t max_chars);

// Number of Unicode characters (not bytes) in UTF-8 text.
std::size_t Utf8Length(std::string_view text);

}  // namespace tellaro
