#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// UTF-8 text counted in characters, never bytes: field limits and the edit
// control's caret are in characters.
namespace tellaro::text {

// Number of Unicode characters in UTF-8 text.
std::size_t Utf8Length(std::string_view text);
// Byte offset of character `index` (clamped to the end).
std::size_t Utf8Offset(std::string_view text, std::size_t index);
void AppendUtf8(std::string& out, char32_t code_point);
// The longest prefix holding at most `max_chars` characters, never ending
// inside a multi-byte sequence.
std::string Utf8Truncate(std::string_view text, std::size_t max_chars);
// `text` with every invalid UTF-8 sequence replaced by U+FFFD, as D-Bus and
// GTK accept only valid UTF-8.
std::string ValidUtf8(std::string_view text);

}  // namespace tellaro::text
