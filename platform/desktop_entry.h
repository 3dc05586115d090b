#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tellaro::platform {

// The value of a desktop entry's Exec key that runs `program` with no
// arguments: quoted when it holds a reserved character, with the escapes of
// the Exec quoting rules, '%' doubled, and the string-value escapes applied on
// top. Nothing when the path is not valid UTF-8 or holds a control character,
// which an Exec line cannot carry.
std::optional<std::string> DesktopExecValue(std::string_view program);

}  // namespace tellaro::platform
