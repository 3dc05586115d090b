#include "ui/dial_keys.h"

namespace tellaro::ui {
namespace {

constexpr unsigned kVkBack = 8;
constexpr unsigned kVkReturn = 13;
constexpr unsigned kVkEscape = 27;
constexpr unsigned kVkSpace = 32;
constexpr unsigned kVkEnd = 35;
constexpr unsigned kVkPrint = 42;
constexpr unsigned kVkNumpad0 = 96;
constexpr unsigned kVkNumpad9 = 105;
constexpr unsigned kVkMultiply = 106;

DialKeyAction Digit(char c) { return {DialKeyAction::kDigit, c, true}; }

}  // namespace

DialKeyAction MapDialKey(unsigned virtual_key, bool shift) {
  switch (virtual_key) {
    case kVkBack: return {DialKeyAction::kBackspace, 0, false};
    case kVkReturn: return {DialKeyAction::kDial, 0, true};
    case kVkEscape: return {DialKeyAction::kHangUp, 0, false};
    case kVkSpace: return {DialKeyAction::kSwallow, 0, true};
    case kVkEnd: return Digit('#');
    case kVkPrint: return Digit('*');
    case kVkMultiply: return Digit('*');
    default: break;
  }
  if (virtual_key >= '0' && virtual_key <= '9') {
    if (shift && virtual_key == '3') return Digit('#');
    if (shift && virtual_key == '8') return Digit('*');
    return Digit(static_cast<char>(virtual_key));
  }
  if (virtual_key >= kVkNumpad0 && virtual_key <= kVkNumpad9) return Digit(static_cast<char>(virtual_key - 48));
  return {};
}

}  // namespace tellaro::ui
