#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/folder_chooser.h"

namespace tellaro::platform {

// Folder choices for tests: records each request and answers with the queued
// answers in order; a queued nullopt, like an empty queue, is a cancel.
class ScriptedFolderChooser final : public FolderChooser {
 public:
  struct Request {
    void* owner;
    std::string title;
    std::string initial_folder;
  };

  std::optional<std::string> Choose(void* owner, std::string_view title, std::string_view initial_folder) override;

  void QueueAnswer(std::optional<std::string> folder) { answers_.push_back(std::move(folder)); }
  const std::vector<Request>& requests() const { return requests_; }

 private:
  std::deque<std::optional<std::string>> answers_;
  std::vector<Request> requests_;
};

}  // namespace tellaro::platform
