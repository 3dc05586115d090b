#pragma once

#include <cstdint>

#include "ui/kit/geometry.h"
#include "ui/kit/messages.h"

namespace tellaro::kit {

class CControlUI;

enum class UiEvent {
  kMouseMove,
  kMouseEnter,
  kMouseLeave,
  kButtonDown,
  kButtonUp,
  kDblClick,
  kContextMenu,
  kScrollWheel,
  kKeyDown,
  kChar,
  kSetFocus,
  kKillFocus,
};

// Mouse pointer shapes a control may ask for.
enum class Cursor { kArrow, kHand, kText };

// An input event routed by the control manager to one control.
struct TEventUI {
  UiEvent Type = UiEvent::kMouseMove;
  CControlUI* pSender = nullptr;
  Point ptMouse;
  UINT chKey = 0;      // virtual key (kKeyDown) or Unicode code point (kChar)
  LPARAM modifiers = 0;  // KEYMOD_* bits
  int wheelDelta = 0;  // positive away from the user
  std::uint64_t dwTimestamp = 0;
};

}  // namespace tellaro::kit
