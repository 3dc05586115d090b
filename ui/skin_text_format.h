#pragma once

#include <string>
#include <string_view>

namespace tellaro::ui {

// Fills the one "%s" or "%d" of a skin text with `value` ("%%" gives "%").
// Skin texts are data, so they never reach printf: a text with other or
// more conversions cannot read beyond its argument.
std::string FormatSkinText(std::string_view pattern, std::string_view value);

}  // namespace tellaro::ui
