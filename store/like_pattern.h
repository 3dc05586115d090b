#pragma once

#include <string>
#include <string_view>

namespace tellaro {

// The escape character that ContainsPattern uses; statements that match with
// such a pattern add "escape '\'" to their LIKE.
inline constexpr char kLikeEscape = '\\';

// A LIKE pattern that matches any text containing `text` literally: the
// wildcards '%' and '_' (and the escape character itself) lose their meaning.
std::string ContainsPattern(std::string_view text);

}  // namespace tellaro
