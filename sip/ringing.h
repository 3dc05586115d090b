#pragma once

#include <string>

#include "sip/main_window_link.h"
#include "sip/phone_events.h"
#include "stack/endpoint.h"

namespace tellaro::sip {

// The call whose ringing the desktop was told of, until it stops ringing,
// and whether the user declined it (which is no missed call). Runs under
// the stack's lock; the observer hears of it on the user-interface thread.
class Ringing {
 public:
  Ringing(MainWindowLink& window, PhoneObserver& observer);

  void Start(stack::CallId call, const std::string& number);
  // The user hung up `call`, if it is the ringing one.
  void Decline(stack::CallId call);
  // Tells that `call` stopped ringing, if it is the one.
  void Stop(stack::CallId call, bool ended);

 private:
  MainWindowLink& window_;
  PhoneObserver& observer_;
  stack::CallId call_ = stack::kInvalidId;
  std::string number_;
  bool declined_ = false;
};

}  // namespace tellaro::sip
