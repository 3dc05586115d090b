#pragma once

namespace tellaro::ui {

// What a key pressed in the main window does to the dial display.
struct DialKeyAction {
  enum Kind { kNone, kDigit, kBackspace, kDial, kHangUp, kSwallow };
  Kind kind = kNone;
  char digit = 0;         // with kDigit: '0'..'9', '*' or '#'
  bool consumed = false;  // the key goes no further
};

// Maps a virtual-key code (with the Shift state) to its dial action: digits
// from the main row and the keypad, Shift+3 '#', Shift+8 '*', End '#',
// Print '*', keypad multiply '*', Enter dials, Esc hangs up, Backspace
// deletes, Space is swallowed.
DialKeyAction MapDialKey(unsigned virtual_key, bool shift);

}  // namespace tellaro::ui
