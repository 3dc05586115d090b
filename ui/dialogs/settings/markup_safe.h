#pragma once

#include <string>
#include <string_view>

namespace tellaro::dialogs {

// `text` from outside the skin (a device or account name) made safe to put
// into markup: its brace and angle brackets become parentheses, so it can
// never open a tag.
std::string MarkupSafe(std::string_view text);

}  // namespace tellaro::dialogs
