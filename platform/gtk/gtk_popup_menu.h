#pragma once

#include <string>
#include <string_view>

#include "platform/popup_menu.h"

namespace tellaro::platform {

// A GtkMenu popped up at the pointer; Track runs a nested main loop until the
// menu closes. Requires gtk_init() first.
class GtkPopupMenu final : public PopupMenu {
 public:
  int Track(void* owner, const std::vector<MenuItem>& items) override;
};

// `text` with its '&' access-key mark turned into GTK's '_' form ("&Quit" ->
// "_Quit", "a_b" -> "a__b", "&&" -> "&").
std::string MnemonicLabel(std::string_view text);

}  // namespace tellaro::platform
