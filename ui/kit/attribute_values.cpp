/*
 * Turns layout attribute text into colours, integers, booleans, rectangles, sizes and name/value
 * lists. Every parser trims blanks, tabs and line ends first. ParseRect and ParseSize split on
 * commas through ParseInts, which reads each field with ParseInt, so an unreadable field counts as
 * 0.
 */
#include "ui/kit/attribute_values.h"

#include <charconv>

namespace tellaro::kit {
namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// Reads at most `max` comma-separated fields and ignores the rest: "1,2,3,4,5" with max 4 gives
// 1,2,3,4. Empty text still gives one field, 0.
std::vector<int> ParseInts(std::string_view text, std::size_t max) {
  std::vector<int> out;
  while (out.size() < max) {
    std::size_t comma = text.find(',');
    out.push_back(ParseInt(text.substr(0, comma)));
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return out;
}

}  // namespace

std::uint32_t ParseColor(std::string_view text) {
  text = Trim(text);
  if (!text.empty() && text.front() == '#') text.remove_prefix(1);
  // The 0x prefix is dropped only when digits follow it, so "0x" on its own fails below as
  // malformed.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
  std::uint32_t value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (ec != std::errc() || ptr != text.data() + text.size()) return 0;
  // Six or fewer digits get a full alpha byte: "#336699" becomes 0xFF336699, while "#80336699"
  // keeps 0x80 as its alpha.
  if (text.size() <= 6) value |= 0xFF000000u;
  return value;
}

int ParseInt(std::string_view text, int fallback) {
  text = Trim(text);
  // from_chars rejects a leading '+', so it is stripped here; a '-' is kept and gives a negative
  // value.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Trailing text is allowed, so "12px" gives 12. Only text with no leading digits, or a number
  // out of int range, gives `fallback`.
  if (ec != std::errc() || ptr == text.data()) return fallback;
  return value;
}

bool ParseBool(std::string_view text) {
  text = Trim(text);
  return text == "true" || text == "TRUE" || text == "True" || text == "1";
}

Rect ParseRect(std::string_view text) {
  std::vector<int> v = ParseInts(text, 4);
  v.resize(4, 0);
  return {v[0], v[1], v[2], v[3]};
}

Size ParseSize(std::string_view text) {
  std::vector<int> v = ParseInts(text, 2);
  v.resize(2, 0);
  return {v[0], v[1]};
}

std::vector<std::pair<std::string, std::string>> ParseAttributeList(std::string_view list) {
  std::vector<std::pair<std::string, std::string>> out;
  std::size_t i = 0;
  while (i < list.size()) {
    while (i < list.size() && (list[i] == ' ' || list[i] == '\t' || list[i] == '\n' || list[i] == '\r')) ++i;
    std::size_t eq = list.find('=', i);
    if (eq == std::string_view::npos) break;
    std::string name(Trim(list.substr(i, eq - i)));
    i = eq + 1;
    while (i < list.size() && list[i] == ' ') ++i;
    if (i >= list.size()) break;
    char quote = list[i];
    std::string value;
    // A quoted value runs to its matching quote, or to the end when unclosed. An unquoted value
    // stops at the next space.
    if (quote == '"' || quote == '\'') {
      std::size_t end = list.find(quote, i + 1);
      if (end == std::string_view::npos) end = list.size();
      value = std::string(list.substr(i + 1, end - i - 1));
      i = end + 1;
    } else {
      std::size_t end = list.find(' ', i);
      if (end == std::string_view::npos) end = list.size();
      value = std::string(list.substr(i, end - i));
      i = end;
    }
    // A pair with an empty name is dropped, but its value has already been consumed.
    if (!name.empty()) out.emplace_back(std::move(name), std::move(value));
  }
  return out;
}

}  // namespace tellaro::kit
