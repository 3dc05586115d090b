/*
 * Records each balloon shown and whether one is up. Close and Finish end the balloon only once,
 * and the end handler hears only of a balloon that was up.
 */
#include "platform/headless/fake_notifier.h"

namespace tellaro::platform {

bool FakeNotifier::Show(std::string_view title, std::string_view text, int timeout_ms) {
  shown_.push_back({std::string(title), std::string(text), timeout_ms});
  up_ = true;
  return true;
}

void FakeNotifier::Close() { Finish(BalloonEnd::kClosed); }

void FakeNotifier::Finish(BalloonEnd how) {
  if (!up_) return;
  up_ = false;
  if (handler_) handler_(how);
}

}  // namespace tellaro::platform
