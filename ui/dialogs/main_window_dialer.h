#pragma once

#include <string>

namespace tellaro::dialogs {

// What the address book and call history need from the main window to dial a
// number for the user. The main window implements it.
class MainWindowDialer {
 public:
  // True when the current line has no call.
  virtual bool LineIsFree() const = 0;
  // Puts `number` into the dial display (the recent-calls list shows instead
  // when it is empty) and dials it as the dial button does.
  virtual void DialThroughMainWindow(const std::string& number) = 0;

 protected:
  ~MainWindowDialer() = default;
};

}  // namespace tellaro::dialogs
