#pragma once

#include <string>
#include <string_view>

namespace tellaro::kit {
class CControlManagerUI;
}

namespace tellaro::ui {

// The text of the control named `key` (a "uistr_" label of the layout) in
// `manager`'s tree, read anew at each call; empty when there is no such
// control or no manager.
std::string SkinText(const kit::CControlManagerUI* manager, std::string_view key);

}  // namespace tellaro::ui
