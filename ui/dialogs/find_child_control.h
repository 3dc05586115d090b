#pragma once

#include <string_view>

#include "ui/kit/control.h"

namespace tellaro::dialogs {

// The first control named `name` below `control`, depth first in item order.
// A control that is no container (its class name holds neither "Container"
// nor "Layout") is itself the answer when its name matches; a container's
// own name is never compared. Nothing when there is no match.
kit::CControlUI* FindChildControl(kit::CControlUI* control, std::string_view name);

}  // namespace tellaro::dialogs
