#pragma once

#include "platform/message_box.h"

namespace tellaro::platform {

// A modal GTK message dialog run synchronously. Requires gtk_init() first.
class GtkMessageBox final : public MessageBoxService {
 public:
  int Show(void* owner, std::string_view text, std::string_view caption, unsigned flags) override;
};

}  // namespace tellaro::platform
