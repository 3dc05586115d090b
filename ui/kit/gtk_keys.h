#pragma once

#include "ui/kit/messages.h"

namespace tellaro::kit {

// Virtual-key code of a GDK key value taken without modifiers (so Shift+3
// is '3' with the shift bit, as a keyboard driver would report it); 0 for
// keys the kit does not name.
UINT VirtualKeyFromGdk(unsigned int keyval);

// Whether a GDK key value is one of the numeric keypad's.
bool IsKeypadKey(unsigned int keyval);

}  // namespace tellaro::kit
