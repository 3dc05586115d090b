#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tellaro::sip {

// The balance text ("%.2f") for a reason phrase such as "12.5": the longest
// leading decimal number after blanks, 0 when there is none. nullopt when the
// value is not finite or its text would not fit the 31 characters shown.
std::optional<std::string> BalanceTextFromReason(std::string_view reason);

}  // namespace tellaro::sip
