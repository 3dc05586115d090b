#pragma once

#include <string_view>

namespace tellaro::kit {

class CControlManagerUI;
class CControlUI;

// Parses a layout document: the root element "Window" carries the window
// attributes; its "Font", "Image" and "Default" children configure
// `manager`; its first control element becomes the returned tree. Nothing
// when the document is malformed or holds no control.
CControlUI* BuildControlTree(CControlManagerUI& manager, std::string_view xml);

}  // namespace tellaro::kit
