/*
 * Tracks one ringing call. Start records it and posts CallRings, and Decline marks it. Stop posts
 * CallStoppedRinging, missed only when the call ended undeclined, then clears the record.
 */
#include "sip/ringing.h"

namespace tellaro::sip {

Ringing::Ringing(MainWindowLink& window, PhoneObserver& observer) : window_(window), observer_(observer) {}

void Ringing::Start(stack::CallId call, const std::string& number) {
  call_ = call;
  number_ = number;
  declined_ = false;
  window_.Post([this, number] { observer_.CallRings(number); });
}

void Ringing::Decline(stack::CallId call) {
  if (call == call_) declined_ = true;
}

void Ringing::Stop(stack::CallId call, bool ended) {
  if (call != call_) return;
  const bool missed = ended && !declined_;
  // number_ is copied into the task because it is cleared below, before the task runs.
  window_.Post([this, number = number_, missed] { observer_.CallStoppedRinging(number, missed); });
  call_ = stack::kInvalidId;
  number_.clear();
  declined_ = false;
}

}  // namespace tellaro::sip
