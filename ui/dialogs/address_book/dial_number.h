#pragma once

#include <string>
#include <string_view>

namespace tellaro::dialogs {

// The number of an address book row's number label: the text after the icon
// markup, that is after the first '}' (the whole text when there is none).
std::string NumberAfterIcon(std::string_view label_text);

}  // namespace tellaro::dialogs
