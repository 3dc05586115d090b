#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "sip/main_window_link.h"
#include "sip/phone_events.h"
#include "stack/endpoint.h"
#include "store/call_history.h"
#include "store/config_db.h"

namespace tellaro::sip {

// The history rows of the calls under way: each call's row is written when
// it starts and kept up to date until it ends. A failed write is logged and
// the user hears of it once, when the call ends (nothing when the database
// never opened: the user was told at start-up). The caller holds the stack's
// lock around every operation, as around the line table.
class CallLog {
 public:
  // `endpoint` is the engine's stack, if any, whose log takes the failures.
  CallLog(ConfigDatabase& db, const std::unique_ptr<stack::Endpoint>& endpoint, MainWindowLink& window,
          PhoneObserver& observer);

  // An outgoing call to `number`; `call` is invalid when it could not be placed.
  void CallPlaced(std::string_view number, stack::CallId call);
  void CallArrived(stack::CallId call, const std::string& number);
  // The stack refused an incoming call itself.
  void CallRefused(std::string_view number);
  void CallGotAnswer(stack::CallId call, CallAnswered answered);
  void CallConnected(stack::CallId call);
  void CallEnded(stack::CallId call, int seconds);
  // Writes the call's length when the last write is kLengthInterval behind,
  // so that a crash loses no more of it.
  void KeepCallLength(stack::CallId call, int seconds);

 private:
  // A call's row, and why a write of it failed (empty while none did).
  struct Entry {
    std::int64_t row = 0;
    std::string failure;
    std::string number;  // of an incoming call, for collapsing missed ones
    bool connected = false;
    int length_written = 0;
  };
  // The row of the first of a run of missed calls from one number.
  struct MissedCallRow {
    std::string number;
    std::int64_t row = 0;
    std::chrono::steady_clock::time_point at;
  };

  Entry* Find(stack::CallId call);
  // Files an ended incoming call that never connected under the row of an
  // earlier missed call from its number, if that is recent.
  void CollapseMissedCall(Entry& entry);
  void WriteFailed(std::string_view sender, Entry& entry);
  void TellNotSaved(const Entry& entry);

  ConfigDatabase& db_;
  const std::unique_ptr<stack::Endpoint>& endpoint_;
  MainWindowLink& window_;
  PhoneObserver& observer_;
  // Row of each call, by call id, until the call ends.
  std::unordered_map<stack::CallId, Entry> rows_;
  MissedCallRow last_missed_;
};

}  // namespace tellaro::sip
