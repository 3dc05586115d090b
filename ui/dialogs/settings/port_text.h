#pragma once

#include <cstdint>
#include <string_view>

namespace tellaro::dialogs {

// A port typed into a settings field: read as a decimal number (leading
// blanks and a sign allowed, digits up to the first other character, 0 when
// there are none), of which the low 16 bits count; 0 gives `fallback`.
std::uint16_t PortFromText(std::string_view text, std::uint16_t fallback);

}  // namespace tellaro::dialogs
