// Account balances as whole cents, and their decimal text ("12.5", "3", "0.07").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tellaro::service {

// Parses a non-negative decimal amount with at most two decimals.
std::optional<std::int64_t> ParseAmount(std::string_view text);

// The minutes a connected call is charged for: each started minute, and at least one.
std::int64_t StartedMinutes(std::int64_t connected_seconds);

// Shortest decimal text of an amount: trailing zero decimals are left out.
std::string FormatAmount(std::int64_t cents);

}  // namespace tellaro::service
