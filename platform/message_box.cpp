/*
 * Holds the process-wide message-box service and button labels. ShowMessageBox forwards to the
 * installed service, or prints the message to stderr and answers without asking when none is set.
 */
#include "platform/message_box.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <utility>

namespace tellaro::platform {
namespace {

std::atomic<MessageBoxService*> g_service{nullptr};
std::mutex g_buttons_mutex;
MessageBoxButtonTexts g_buttons;

}  // namespace

void SetMessageBoxService(MessageBoxService* service) { g_service.store(service); }

int ShowMessageBox(void* owner, std::string_view text, std::string_view caption, unsigned flags) {
  if (MessageBoxService* service = g_service.load()) return service->Show(owner, text, caption, flags);
  // Before any desktop is available the text must still reach the user.
  std::fprintf(stderr, "%.*s%s%.*s\n", static_cast<int>(caption.size()), caption.data(),
               caption.empty() ? "" : ": ", static_cast<int>(text.size()), text.data());
  // With no one to ask, any flags that have the kMbYesNo bit set answer No, and all others answer
  // OK.
  return (flags & kMbYesNo) ? kIdNo : kIdOk;
}

void SetMessageBoxButtonTexts(MessageBoxButtonTexts texts) {
  std::lock_guard lock(g_buttons_mutex);
  g_buttons = std::move(texts);
}

MessageBoxButtonTexts GetMessageBoxButtonTexts() {
  std::lock_guard lock(g_buttons_mutex);
  // The labels are copied out under the lock, so a caller's copy cannot race a concurrent
  // SetMessageBoxButtonTexts.
  return g_buttons;
}

}  // namespace tellaro::platform
