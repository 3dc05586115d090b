#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tellaro {

// The number a phone link asks to dial: `tel:`, `sip:`, `sips:` and `callto:`
// links (the user part of a SIP address, percent-decoded) or a bare number.
// Visual separators (blank, '-', '.', '(', ')') are dropped; what remains must
// be made of dial characters (digits, '*', '#', one leading '+') and fit the
// dial display. Nothing when the link names no such number.
std::optional<std::string> DialNumberFromLink(std::string_view link);

}  // namespace tellaro
