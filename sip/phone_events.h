#pragma once

#include <string>
#include <string_view>

#include "stack/endpoint.h"

namespace tellaro::sip {

enum class RegistrationState { kRegistering, kOnline, kFailed };

// Why a login or registration failed, as far as the user is told apart.
enum class RegistrationFailure {
  kNone,
  kCredentialsTooLong,  // refused before anything was sent
  kForbidden,           // 403
  kNotFound,            // 404
  kNoAnswer,            // 408 or 503: the registrar was not reached
  kOther,
};

struct RegistrationEvent {
  RegistrationState state = RegistrationState::kRegistering;
  RegistrationFailure failure = RegistrationFailure::kNone;
  int status_code = 0;  // the registrar's last answer
  // A disabled account's failures leave its status as it is.
  bool account_enabled = true;
};

// What the line's status says about its call.
enum class LineStatus { kNone, kPlacing, kTrying, kIncoming, kEarlyMedia, kRinging, kConnecting, kConnected };

// Line indicator kinds.
enum class LineIndicator { kIdle, kActive, kConnected };

// The phone's one line.
struct LineState {
  int call_id = stack::kInvalidId;  // -1: the line is free
  LineStatus status = LineStatus::kNone;
  std::string number;  // saved dial number, or the caller's number
  stack::CallState call_state = stack::CallState::kNull;
};

// How a call ended, for what the window resets.
struct CallEnd {
  bool on_current_line = false;
  // The line held this call or nothing: false when it ended beside another
  // call, whose notices stay.
  bool line_was_this_calls = false;
  bool ended_for_silence = false;  // the far end went quiet
};

// Things worth telling the user; `detail` is the reason where one is given.
enum class Notice {
  kSoundAway,
  kSoundBack,
  kHistoryNotSaved,
  kAccountNotSaved,
  kRecordingFileError,
};

// Errors of start-up: the STUN error is followed by a restart without STUN,
// the others end the program.
enum class StartupError { kStunFailed, kStackInit, kSipPort, kMediaPort, kStackStart };

enum class StartupQuestion {
  kOtherSipPort,  // the stored port is taken (another copy runs?): go on with the next free one
};

// What the engine tells the user interface. Every call arrives on the
// user-interface thread; the stack's handlers post theirs there.
class PhoneObserver {
 public:
  virtual ~PhoneObserver() = default;

  // The stack is up: the window fills its lists and puts the focus on the dial display.
  virtual void PhoneStarted() = 0;
  virtual void RegistrationChanged(const RegistrationEvent& event) = 0;
  // The service's answer to a balance query, as "%.2f".
  virtual void BalanceKnown(std::string_view amount) = 0;

  virtual void DialTextChanged(std::string_view text) = 0;
  // The current line's status changed.
  virtual void LineChanged(const LineState& line) = 0;
  virtual void LineIndicatorChanged(int line_number, LineIndicator kind) = 0;
  // A call from `number` arrived; when the line was busy it was refused.
  virtual void CallArrived(std::string_view number, bool line_was_free) = 0;
  // A call from `number` rings on the line until it stops ringing because
  // it was answered, declined, or given up by the caller (`missed`).
  virtual void CallRings(std::string_view number) = 0;
  virtual void CallStoppedRinging(std::string_view number, bool missed) = 0;
  virtual void CallConnected(bool on_current_line) = 0;
  virtual void CallEnded(const CallEnd& end) = 0;
  virtual void RecordingChanged(bool on) = 0;

  virtual void Tell(Notice notice, std::string_view detail) = 0;
  // At start-up, before the window shows; a question's answer (true for yes)
  // decides whether start-up goes on.
  virtual void StartupFailed(StartupError error) = 0;
  virtual bool AskAtStartup(StartupQuestion question) = 0;
};

}  // namespace tellaro::sip
