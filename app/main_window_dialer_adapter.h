#pragma once

#include <string>

#include "ui/dialogs/main_window_dialer.h"
#include "ui/main_dlg_wnd.h"

namespace tellaro {

// Lets the address book and history dialogs dial through the main window.
class MainWindowDialerAdapter final : public dialogs::MainWindowDialer {
 public:
  explicit MainWindowDialerAdapter(ui::CMainDlgWnd& window) : window_(window) {}

  bool LineIsFree() const override { return window_.engine() && !window_.engine()->CurrentLineBusy(); }
  void DialThroughMainWindow(const std::string& number) override { window_.DialNumber(number); }

 private:
  ui::CMainDlgWnd& window_;
};

}  // namespace tellaro
