/*
 * Show, QueueAnswer and TakeShown hold one mutex, so they may be called from different threads.
 */
#include "support/desktop/scripted_message_box.h"

namespace tellaro::platform {

int ScriptedMessageBox::Show(void* owner, std::string_view text, std::string_view caption,
                             unsigned flags) {
  std::lock_guard lock(mutex_);
  shown_.push_back({owner, std::string(text), std::string(caption), flags});
  if (!answers_.empty()) {
    int answer = answers_.front();
    answers_.pop_front();
    return answer;
  }
  // With the queue empty, any box with the kMbYesNo bit answers kIdNo and every other box kIdOk.
  return (flags & kMbYesNo) ? kIdNo : kIdOk;
}

void ScriptedMessageBox::QueueAnswer(int answer) {
  std::lock_guard lock(mutex_);
  answers_.push_back(answer);
}

std::vector<ScriptedMessageBox::Shown> ScriptedMessageBox::TakeShown() {
  std::lock_guard lock(mutex_);
  // Each call returns only the boxes shown since the previous one.
  return std::exchange(shown_, {});
}

}  // namespace tellaro::platform
