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

  // Test side.
  bool Up() const { return up_; }
  const std::vector<Balloon>& shown() const { return shown_; }
  // Ends the balloon that is up (clicked, timed out or dismissed).
  void Finish(BalloonEnd how);

 private:
  std::function<void(BalloonEnd)> handler_;
  std::vector<Balloon> shown_;
  bool up_ = false;
};

}  // namespace tellaro::platform
