/*
 * Records balloons and call notifications for a test; Finish and Choose end only what is up, so
 * each handler call matches one showing.
 */
#include "support/desktop/fake_notifier.h"

namespace tellaro::platform {

bool FakeNotifier::Show(std::string_view title, std::string_view text, int timeout_ms) {
  shown_.push_back({std::string(title), std::string(text), timeout_ms});
  up_ = true;
  return true;
}

void FakeNotifier::Close() { Finish(BalloonEnd::kClosed); }

void FakeNotifier::Finish(BalloonEnd how) {
  // Close after an end, or a second Finish, reaches no handler.
  if (!up_) return;
  up_ = false;
  if (handler_) handler_(how);
}

void FakeNotifier::ShowIncomingCall(const CallNotice& notice) {
  calls_shown_.push_back(notice);
  incoming_up_ = true;
}

void FakeNotifier::ShowMissedCall(const CallNotice& notice) {
  calls_shown_.push_back(notice);
  missed_up_ = true;
}

void FakeNotifier::Choose(CallAction action) {
  // kOpen answers the missed-call notification, any other action the incoming one.
  bool& up = action == CallAction::kOpen ? missed_up_ : incoming_up_;
  if (!up) return;
  up = false;
  if (call_handler_) call_handler_(action);
}

}  // namespace tellaro::platform
