// Where the main layout puts the controls a test or benchmark aims at with
// real X input.
#pragma once

#include <initializer_list>
#include <map>
#include <string>

#include "ui/kit/geometry.h"

namespace tellaro::ui::testing {

// Places of the login form's fields, button and status line, the close button and the
// main panel's dial display, dial, hang-up and call-history buttons in a 280 x 430 main window, read from
// the built-in skin on the headless backend (main-panel controls with that
// panel shown). `folder` receives a copy of the skin archive.
std::map<std::string, kit::Rect> MainLayoutPlaces(const std::string& folder);

// Places of the main panel's controls `names`, read the same way.
std::map<std::string, kit::Rect> MainPanelPlaces(const std::string& folder, std::initializer_list<const char*> names);

// Places of the controls `names` in a dialog of layout `layout` at `size`,
// read the same way.
std::map<std::string, kit::Rect> DialogLayoutPlaces(const std::string& folder, const std::string& layout,
                                                    kit::Size size, std::initializer_list<const char*> names);

}  // namespace tellaro::ui::testing
