#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tellaro::platform {

// The URI to launch for `target`: http, https and file URIs as they are, an
// absolute path as a file URI; nothing for anything else.
std::optional<std::string> LaunchableUri(std::string_view target);

}  // namespace tellaro::platform
