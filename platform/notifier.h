#pragma once

#include <functional>
#include <string_view>

namespace tellaro::platform {

// How a balloon went away.
enum class BalloonEnd {
  kClicked,   // the user clicked the balloon
  kTimedOut,  // it expired
  kClosed,    // dismissed by the user, closed by the program or replaced
};

// Short-lived desktop notifications ("balloons"). At most one is up at a
// time: showing a new one replaces the previous.
class Notifier {
 public:
  virtual ~Notifier() = default;
  virtual void SetEndHandler(std::function<void(BalloonEnd)> handler) = 0;
  // Shows a balloon for about `timeout_ms` (the desktop may keep it longer).
  // Returns false when no notification service can be reached.
  virtual bool Show(std::string_view title, std::string_view text, int timeout_ms) = 0;
  // Closes the balloon that is up, if any.
  virtual void Close() = 0;
};

}  // namespace tellaro::platform
