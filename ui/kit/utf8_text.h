#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Character-wise editing of UTF-8 text (the edit control counts characters,
// never bytes).
namespace tellaro::kit {

std::size_t Utf8Length(std::string_view text);
// Byte offset of character `index` (clamped to the end).
std::size_t Utf8Offset(std::string_view text, std::size_t index);
void AppendUtf8(std::string& out, char32_t code_point);
// Keeps at most `max_chars` characters.
std::string Utf8Truncate(std::string_view text, std::size_t max_chars);

}  // namespace tellaro::kit
