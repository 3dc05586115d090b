/*
 * Maps GDK key values to kit virtual-key codes: letters in either case to 'A'..'Z', digits to
 * '0'..'9', keypad digits to VK_NUMPAD0 onward, F1..F12 as consecutive codes from VK_F1, and a
 * table for editing, navigation and modifier keys in which keypad navigation keys fold onto the
 * main ones; unnamed keys give 0.
 */
#include "ui/kit/gtk_keys.h"

#include <gdk/gdkkeysyms.h>

namespace tellaro::kit {

UINT VirtualKeyFromGdk(unsigned int k) {
  // Both cases give the uppercase code, so GDK_KEY_q and GDK_KEY_Q both give 'Q'.
  if (k >= GDK_KEY_a && k <= GDK_KEY_z) return 'A' + (k - GDK_KEY_a);
  if (k >= GDK_KEY_A && k <= GDK_KEY_Z) return 'A' + (k - GDK_KEY_A);
  if (k >= GDK_KEY_0 && k <= GDK_KEY_9) return '0' + (k - GDK_KEY_0);
  if (k >= GDK_KEY_KP_0 && k <= GDK_KEY_KP_9) return VK_NUMPAD0 + (k - GDK_KEY_KP_0);
  if (k >= GDK_KEY_F1 && k <= GDK_KEY_F12) return VK_F1 + (k - GDK_KEY_F1);
  switch (k) {
    case GDK_KEY_BackSpace: return VK_BACK;
    case GDK_KEY_Tab:
    // Shift+Tab arrives as ISO_Left_Tab and is still VK_TAB.
    case GDK_KEY_ISO_Left_Tab: return VK_TAB;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter: return VK_RETURN;
    case GDK_KEY_Shift_L:
    case GDK_KEY_Shift_R: return VK_SHIFT;
    case GDK_KEY_Control_L:
    case GDK_KEY_Control_R: return VK_CONTROL;
    case GDK_KEY_Alt_L:
    case GDK_KEY_Alt_R: return VK_MENU;
    case GDK_KEY_Escape: return VK_ESCAPE;
    case GDK_KEY_space: return VK_SPACE;
    case GDK_KEY_Page_Up:
    case GDK_KEY_KP_Page_Up: return VK_PRIOR;
    case GDK_KEY_Page_Down:
    case GDK_KEY_KP_Page_Down: return VK_NEXT;
    case GDK_KEY_End:
    case GDK_KEY_KP_End: return VK_END;
    case GDK_KEY_Home:
    case GDK_KEY_KP_Home: return VK_HOME;
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left: return VK_LEFT;
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up: return VK_UP;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right: return VK_RIGHT;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down: return VK_DOWN;
    case GDK_KEY_Print: return VK_PRINT;
    case GDK_KEY_Insert:
    case GDK_KEY_KP_Insert: return VK_INSERT;
    case GDK_KEY_Delete:
    case GDK_KEY_KP_Delete: return VK_DELETE;
    case GDK_KEY_KP_Multiply: return VK_MULTIPLY;
    case GDK_KEY_KP_Add: return VK_ADD;
    case GDK_KEY_KP_Subtract: return VK_SUBTRACT;
    case GDK_KEY_KP_Decimal: return VK_DECIMAL;
    case GDK_KEY_KP_Divide: return VK_DIVIDE;
    default: return 0;
  }
}

// The range from KP_Space to KP_9 holds the keypad's navigation and operator keys as well as its
// digits.
bool IsKeypadKey(unsigned int k) { return k >= GDK_KEY_KP_Space && k <= GDK_KEY_KP_9; }

}  // namespace tellaro::kit
