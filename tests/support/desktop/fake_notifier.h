#pragma once

#include <string>
#include <vector>

#include "platform/notifier.h"

namespace tellaro::platform {

// Balloons without a desktop: records each one and lets a test end the one
// that is up as the desktop would.
class FakeNotifier final : public Notifier {
 public:
  struct Balloon {
    std::string title;
    std::string text;
    int timeout_ms = 0;
  };

  void SetEndHandler(std::function<void(BalloonEnd)> handler) override { handler_ = std::move(handler); }
  bool Show(std::string_view title, std::string_view text, int timeout_ms) override;
  void Close() override;
  void SetCallActionHandler(std::function<void(CallAction)> handler) override {
    call_handler_ = std::move(handler);
  }
  void ShowIncomingCall(const CallNotice& notice) override;
  void WithdrawIncomingCall() override { incoming_up_ = false; }
  void ShowMissedCall(const CallNotice& notice) override;
  void WithdrawMissedCall() override { missed_up_ = false; }

  // Test side.
  bool Up() const { return up_; }
  const std::vector<Balloon>& shown() const { return shown_; }
  // Ends the balloon that is up (clicked, timed out or dismissed).
  void Finish(BalloonEnd how);
  bool IncomingCallUp() const { return incoming_up_; }
  bool MissedCallUp() const { return missed_up_; }
  // Every call notification shown, incoming and missed, oldest first.
  const std::vector<CallNotice>& calls_shown() const { return calls_shown_; }
  // The user's choice on the call notification it belongs to (which must be up).
  void Choose(CallAction action);

 private:
  std::function<void(BalloonEnd)> handler_;
  std::function<void(CallAction)> call_handler_;
  std::vector<Balloon> shown_;
  std::vector<CallNotice> calls_shown_;
  bool up_ = false;
  bool incoming_up_ = false;
  bool missed_up_ = false;
};

}  // namespace tellaro::platform
