#pragma once

#include "platform/folder_chooser.h"

namespace tellaro::platform {

// A modal GtkFileChooserDialog in folder mode. Requires gtk_init() first.
class GtkFolderChooser final : public FolderChooser {
 public:
  std::optional<std::string> Choose(void* owner, std::string_view title, std::string_view initial_folder) override;
};

}  // namespace tellaro::platform
