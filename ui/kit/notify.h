#pragma once

#include <cstdint>
#include <string>

#include "ui/kit/geometry.h"
#include "ui/kit/messages.h"

namespace tellaro::kit {

class CControlUI;

// One notification from a control to its window's listeners. Types used:
// "windowinit", "click", "selectchanged", "itemselect", "itemclick",
// "itemactivate", "headerclick", "textchanged", "return", "valuechanged",
// "setfocus", "killfocus", "dropdown", "link" (wParam: the link's index;
// CLabelUI::GetLinkContent gives its target).
struct TNotifyUI {
  std::string sType;
  CControlUI* pSender = nullptr;
  std::uint64_t dwTimestamp = 0;  // milliseconds of the window clock
  Point ptMouse;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

class INotifyUI {
 public:
  virtual void Notify(TNotifyUI& msg) = 0;

 protected:
  virtual ~INotifyUI() = default;
};

}  // namespace tellaro::kit
