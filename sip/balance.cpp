/*
 * Turns a reason phrase from the service into two-decimal balance text. DecimalPrefix measures the
 * leading number, from_chars reads it as a float, and snprintf formats it. The result is nullopt
 * for a value out of float range, a non-finite value, or text longer than kBalanceChars.
 */
#include "sip/balance.h"

#include <charconv>
#include <cmath>
#include <cstdio>


namespace tellaro::sip {
namespace {

// Longest balance text accepted. A longer result is refused rather than cut short.
constexpr std::size_t kBalanceChars = 31;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the longest prefix of `s` that is a decimal number: sign, digits,
// optional fraction, optional exponent.
std::size_t DecimalPrefix(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  const std::size_t int_start = i;
  while (i < s.size() && IsDigit(s[i])) ++i;
  bool digits = i > int_start;
  if (i < s.size() && s[i] == '.') {
    const std::size_t frac_start = ++i;
    while (i < s.size() && IsDigit(s[i])) ++i;
    // A dot with no digits on either side, as in "-.", is not a number.
    if (i == frac_start && !digits) return 0;
    digits = true;
  }
  if (!digits) return 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    const std::size_t exp_start = j;
    while (j < s.size() && IsDigit(s[j])) ++j;
    // The exponent counts only when digits follow it, so "3e" and "3e+" stop at "3".
    if (j > exp_start) i = j;
  }
  return i;
}

}  // namespace

std::optional<std::string> BalanceTextFromReason(std::string_view reason) {
  while (!reason.empty() && (reason.front() == ' ' || reason.front() == '\t')) reason.remove_prefix(1);
  const std::size_t length = DecimalPrefix(reason);
  float value = 0;
  if (length > 0) {
    std::string_view number = reason.substr(0, length);
    // from_chars takes a minus sign but not a plus sign, so a plus is dropped here.
    if (number.front() == '+') number.remove_prefix(1);
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // An out-of-range number makes the balance unknown rather than zero.
    if (error == std::errc::result_out_of_range) return std::nullopt;
    if (error != std::errc()) value = 0;
  }
  // Text with no number keeps value 0 and gives "0.00"; "12.5 left" gives "12.50".
  if (!std::isfinite(value)) return std::nullopt;
  char text[64];
  const int written = std::snprintf(text, sizeof text, "%.2f", static_cast<double>(value));
  if (written < 0 || static_cast<std::size_t>(written) > kBalanceChars) return std::nullopt;
  return std::string(text, static_cast<std::size_t>(written));
}

}  // namespace tellaro::sip
