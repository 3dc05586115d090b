#pragma once

#include <string>
#include <string_view>

namespace tellaro::platform {

// `text` with every invalid UTF-8 sequence replaced by U+FFFD, as D-Bus and
// GTK accept only valid UTF-8.
std::string ValidUtf8(std::string_view text);

}  // namespace tellaro::platform
