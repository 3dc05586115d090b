/*
 * Turns a key code into a dial action by checking named keys first, then main-row digits with
 * Shift, then keypad digits. Any other key gives the default action: kNone and not consumed.
 */
#include "ui/dial_keys.h"

#include "ui/kit/messages.h"

namespace tellaro::ui {
namespace {

// Every digit action is consumed.
DialKeyAction Digit(char c) { return {DialKeyAction::kDigit, c, true}; }

}  // namespace

DialKeyAction MapDialKey(unsigned virtual_key, bool shift) {
  switch (virtual_key) {
    case kit::VK_BACK: return {DialKeyAction::kBackspace, 0, false};
    case kit::VK_RETURN: return {DialKeyAction::kDial, 0, true};
    case kit::VK_ESCAPE: return {DialKeyAction::kHangUp, 0, false};
    case kit::VK_SPACE: return {DialKeyAction::kSwallow, 0, true};
    case kit::VK_END: return Digit('#');
    case kit::VK_PRINT: return Digit('*');
    case kit::VK_MULTIPLY: return Digit('*');
    default: break;
  }
  // Main-row digit keys are compared with the characters '0'..'9' themselves.
  if (virtual_key >= '0' && virtual_key <= '9') {
    if (shift && virtual_key == '3') return Digit('#');
    if (shift && virtual_key == '8') return Digit('*');
    return Digit(static_cast<char>(virtual_key));
  }
  // The keypad range is taken as consecutive from VK_NUMPAD0, so VK_NUMPAD0 + 7 gives '0' + 7 =
  // '7'.
  if (virtual_key >= kit::VK_NUMPAD0 && virtual_key <= kit::VK_NUMPAD0 + 9)
    return Digit(static_cast<char>('0' + (virtual_key - kit::VK_NUMPAD0)));
  return {};
}

}  // namespace tellaro::ui
