#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/kit/geometry.h"

// Parsers for the value forms layout attributes use.
namespace tellaro::kit {

// "#AARRGGBB" or "#RRGGBB" (opaque); 0 when malformed.
std::uint32_t ParseColor(std::string_view text);
int ParseInt(std::string_view text, int fallback = 0);
bool ParseBool(std::string_view text);
// "l,t,r,b"; missing fields are 0.
Rect ParseRect(std::string_view text);
// "cx,cy".
Size ParseSize(std::string_view text);
// name="value" pairs separated by blanks; a value is quoted with " or '.
std::vector<std::pair<std::string, std::string>> ParseAttributeList(std::string_view list);

}  // namespace tellaro::kit
