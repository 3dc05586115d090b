#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tellaro::platform {

// How a balloon went away.
enum class BalloonEnd {
  kClicked,   // the user clicked the balloon
  kTimedOut,  // it expired
  kClosed,    // dismissed by the user, closed by the program or replaced
};

// What the user chose on a call's notification.
enum class CallAction {
  kAnswer,   // "Answer" on the notification of a call that rings
  kDecline,  // "Decline" on it
  kOpen,     // a click on the notification of a missed call
};

// The texts of a call's notification.
struct CallNotice {
  std::string title;
  std::string text;
  std::string answer_label;   // incoming calls only
  std::string decline_label;  // incoming calls only
};

// Short-lived desktop notifications ("balloons"). At most one is up at a
// time: showing a new one replaces the previous. Beside them, the calls have
// notifications of their own that stay until they are withdrawn: one for the
// call that rings and one for the last missed call.
class Notifier {
 public:
  virtual ~Notifier() = default;
  virtual void SetEndHandler(std::function<void(BalloonEnd)> handler) = 0;
  // Shows a balloon for about `timeout_ms` (the desktop may keep it longer).
  // Returns false when no notification service can be reached.
  virtual bool Show(std::string_view title, std::string_view text, int timeout_ms) = 0;
  // Closes the balloon that is up, if any.
  virtual void Close() = 0;

  virtual void SetCallActionHandler(std::function<void(CallAction)> handler) = 0;
  // A call rings: shown with Answer and Decline until withdrawn.
  virtual void ShowIncomingCall(const CallNotice& notice) = 0;
  virtual void WithdrawIncomingCall() = 0;
  // A call was missed: stays until clicked or withdrawn; a later one replaces it.
  virtual void ShowMissedCall(const CallNotice& notice) = 0;
  virtual void WithdrawMissedCall() = 0;
};

}  // namespace tellaro::platform
