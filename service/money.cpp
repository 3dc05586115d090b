/*
 * Converts between decimal amount text and whole cents, and works out the minutes a call is
 * charged for. ParseAmount accepts digits, optionally followed by a point and one or two decimals.
 * It rejects any other character, including a sign or a space. FormatAmount prints the shortest
 * form, so parsing its output for a non-negative amount gives back the same cents: 1250 prints as
 * "12.5", which parses to 1250.
 */
#include "money.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace tellaro::service {

std::optional<std::int64_t> ParseAmount(std::string_view text) {
  // Capping the whole part at INT64_MAX / 1000 keeps whole * 100 + cents within int64. A number
  // with one more digit than the cap allows returns nothing.
  constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max() / 1000;
  std::int64_t whole = 0;
  std::size_t i = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    whole = whole * 10 + (text[i] - '0');
    if (whole > kLimit) {
      return std::nullopt;
    }
  }
  if (i == 0) {
    return std::nullopt;
  }
  std::int64_t cents = 0;
  if (i < text.size() && text[i] == '.') {
    ++i;
    std::size_t digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
      // A third decimal is refused rather than rounded: "1.005" gives nothing.
      if (digits >= 2) {
        return std::nullopt;
      }
      cents = cents * 10 + (text[i] - '0');
    }
    if (digits == 0) {
      return std::nullopt;
    }
    if (digits == 1) {
      // A single decimal counts tenths: "12.5" gives 5 * 10 = 50 cents, 1250 cents in all.
      cents *= 10;
    }
  }
  if (i != text.size()) {
    return std::nullopt;
  }
  return whole * 100 + cents;
}

std::string FormatAmount(std::int64_t cents) {
  const bool negative = cents < 0;
  // Negating cents + 1 and then adding 1 lets INT64_MIN, whose direct negation overflows, still
  // give its magnitude.
  const std::uint64_t magnitude =
      negative ? static_cast<std::uint64_t>(-(cents + 1)) + 1 : static_cast<std::uint64_t>(cents);
  const std::uint64_t whole = magnitude / 100;
  const std::uint64_t fraction = magnitude % 100;
  char text[32];
  if (fraction == 0) {
    std::snprintf(text, sizeof text, "%s%llu", negative ? "-" : "", static_cast<unsigned long long>(whole));
  } else if (fraction % 10 == 0) {
    std::snprintf(text, sizeof text, "%s%llu.%llu", negative ? "-" : "", static_cast<unsigned long long>(whole),
                  static_cast<unsigned long long>(fraction / 10));
  } else {
    std::snprintf(text, sizeof text, "%s%llu.%02llu", negative ? "-" : "", static_cast<unsigned long long>(whole),
                  static_cast<unsigned long long>(fraction));
  }
  return text;
}

std::int64_t StartedMinutes(std::int64_t connected_seconds) {
  // Rounds up to whole minutes: 61 s gives 2, 60 s gives 1, and 0 s or less gives 1.
  return std::max<std::int64_t>(1, (connected_seconds + 59) / 60);
}

}  // namespace tellaro::service
