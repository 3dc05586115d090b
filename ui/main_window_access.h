#pragma once

#include <string>
#include <string_view>

namespace tellaro::ui {

// What the dialogs may use of the main window: its skin texts, its place as
// the owner of their boxes, and its level sliders.
class MainWindowAccess {
 public:
  virtual ~MainWindowAccess() = default;

  // A `uistr_` text of the skin, read fresh at each use ("" when absent).
  virtual std::string Text(std::string_view key) = 0;
  // Owner for message boxes about this window (nullptr for none).
  virtual void* MessageBoxOwner() = 0;
  // Moves a slider or progress bar of the main window, named as in its layout.
  virtual void SetValue(std::string_view name, int value) = 0;
};

}  // namespace tellaro::ui
