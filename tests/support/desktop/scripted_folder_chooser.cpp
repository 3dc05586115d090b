/*
 * Records every request before answering, so a cancel from an empty queue still shows up in
 * requests().
 */
#include "support/desktop/scripted_folder_chooser.h"

namespace tellaro::platform {

std::optional<std::string> ScriptedFolderChooser::Choose(void* owner, std::string_view title,
                                                         std::string_view initial_folder) {
  requests_.push_back({owner, std::string(title), std::string(initial_folder)});
  if (answers_.empty()) return std::nullopt;
  // Queued answers are used front first, one per Choose.
  std::optional<std::string> answer = std::move(answers_.front());
  answers_.pop_front();
  return answer;
}

}  // namespace tellaro::platform
