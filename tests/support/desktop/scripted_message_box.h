#pragma once

#include <deque>
#include <utility>
#include <mutex>
#include <string>
#include <vector>

#include "platform/message_box.h"

namespace tellaro::platform {

// Message boxes for tests: records every box shown and answers from a queue
// of scripted answers (Yes/No boxes default to No, others to OK).
class ScriptedMessageBox final : public MessageBoxService {
 public:
  struct Shown {
    void* owner;
    std::string text;
    std::string caption;
    unsigned flags;
  };

  int Show(void* owner, std::string_view text, std::string_view caption, unsigned flags) override;

  void QueueAnswer(int answer);
  std::vector<Shown> TakeShown();

 private:
  std::mutex mutex_;
  std::deque<int> answers_;
  std::vector<Shown> shown_;
};

}  // namespace tellaro::platform
