#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tellaro::ui {

// The label text for a balance, `pattern` ("Balance: %s") filled with it, or
// nullopt when nothing is to be shown (a balance of exactly "0.00" leaves the
// label as it is).
std::optional<std::string> BalanceLabel(const std::string& balance_text, std::string_view pattern);

}  // namespace tellaro::ui
