#pragma once

namespace tellaro::ui {

// Layout file of the main window, read from the skin archive.
inline constexpr char kMainLayout[] = "duilib_cs.xml";

}  // namespace tellaro::ui
