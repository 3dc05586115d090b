#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tellaro::platform {

// Lets the user pick a folder.
class FolderChooser {
 public:
  virtual ~FolderChooser() = default;
  // Modal and synchronous. `owner` is the parent window (GtkWindow*, or
  // nullptr); `initial_folder` is shown first when it exists. Returns the
  // chosen folder's absolute path, or nothing when cancelled.
  virtual std::optional<std::string> Choose(void* owner, std::string_view title,
                                            std::string_view initial_folder) = 0;
};

}  // namespace tellaro::platform
