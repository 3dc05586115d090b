#pragma once

#include <string_view>

namespace tellaro::kit {

class CControlUI;

// A new control for a layout element name ("Button", "VerticalLayout", ...);
// nothing for names the kit does not know.
CControlUI* CreateControl(std::string_view element);

}  // namespace tellaro::kit
