#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tellaro::sip {

// The balance text ("%.2f") for a reason phrase such as "12.5": the longest
// leading decimal number after blanks, 0 when there is none. nullopt when the
// value is not finite or its text would not fit the 31 characters shown.
std::optional<std::string> BalanceTextFromReason(std::string_view reason);

// The label text for a balance, `pattern` ("Balance: %s") filled with it, or
// nullopt when nothing is to be shown (a balance of exactly "0.00" leaves the
// label as it is).
std::optional<std::string> BalanceLabel(const std::string& balance_text, std::string_view pattern);

}  // namespace tellaro::sip
