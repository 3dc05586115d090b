/*
 * Turns a phone link or a bare number into the characters the dial display takes. NumberPart picks
 * the user part by scheme, and PercentDecoded turns %XX escapes into bytes. DialNumberFromLink
 * then drops separators and keeps the result only when it is all dial characters within the
 * display's length. For example `sip:+1%20555@host;x` gives `+1%20555`, which decodes to `+1 555`
 * and becomes `+1555`.
 */
#include "app/phone_link.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace tellaro {
namespace {

// What the dial display holds at most.
constexpr std::size_t kDialNumberChars = 30;

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(),
                    [](char want, char have) { return std::tolower(static_cast<unsigned char>(have)) == want; });
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> PercentDecoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // A '%' needs two more characters after it, so a trailing "%4" rejects the whole link.
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = HexValue(text[i + 1]);
    const int low = HexValue(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

// The part of a link that names the number, before decoding.
std::optional<std::string_view> NumberPart(std::string_view link) {
  constexpr std::array kAddressSchemes = {std::string_view("sip:"), std::string_view("sips:"),
                                          std::string_view("callto:")};
  if (StartsWithNoCase(link, "tel:")) {
    link.remove_prefix(4);
    return link.substr(0, link.find(';'));
  }
  for (std::string_view scheme : kAddressSchemes) {
    if (!StartsWithNoCase(link, scheme)) continue;
    link.remove_prefix(scheme.size());
    if (link.starts_with("//")) link.remove_prefix(2);
    // The user part ends at the host; a password or user parameters follow it.
    if (const std::size_t at = link.find('@'); at != std::string_view::npos) link = link.substr(0, at);
    // The user part stops at the first ';' or ':', whichever comes first. When neither appears,
    // find returns npos and the whole part is kept.
    return link.substr(0, std::min(link.find(';'), link.find(':')));
  }
  // Without a known scheme any ':' means some other kind of link, so only text with no colon
  // passes as a bare number.
  if (link.find(':') != std::string_view::npos) return std::nullopt;
  return link;
}

}  // namespace

std::optional<std::string> DialNumberFromLink(std::string_view link) {
  const std::optional<std::string_view> part = NumberPart(link);
  if (!part) return std::nullopt;
  const std::optional<std::string> decoded = PercentDecoded(*part);
  if (!decoded) return std::nullopt;
  std::string number;
  for (const char c : *decoded) {
    if (c == ' ' || c == '-' || c == '.' || c == '(' || c == ')') continue;
    // Separators were skipped above, so in "(+1)" the '+' still counts as leading, while "1+2" is
    // rejected.
    const bool dial_character = (c >= '0' && c <= '9') || c == '*' || c == '#' || (c == '+' && number.empty());
    if (!dial_character) return std::nullopt;
    number += c;
  }
  if (number.empty() || number == "+" || number.size() > kDialNumberChars) return std::nullopt;
  return number;
}

}  // namespace tellaro
