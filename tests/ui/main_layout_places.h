// Where the main layout puts the controls a test or benchmark aims at with
// real X input.
#pragma once

#include <map>
#include <string>

#include "ui/kit/geometry.h"

namespace tellaro::ui::testing {

// Places of the login form's fields and button, the close button and the
// main panel's dial and hang-up buttons in a 280 x 430 main window, read from
// the built-in skin on the headless backend (main-panel controls with that
// panel shown). `folder` receives a copy of the skin archive.
std::map<std::string, kit::Rect> MainLayoutPlaces(const std::string& folder);

}  // namespace tellaro::ui::testing
