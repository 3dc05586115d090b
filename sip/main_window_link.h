#pragma once

#include <functional>

namespace tellaro::sip {

// Timers of the main window that the engine starts and stops.
enum MainTimer : unsigned {
  kStatusTimer = 1,
  kCallClockTimer = 2,
  kLevelMeterTimer = 4,
  kEndOfCallTimer = 5,
  kKeyToneTimer = 6,
  kStartupTimer = 100,
  kWatchdogTimer = 101,
};

// The user-interface thread's scheduling, which the engine uses for its
// timers and to hand its handlers' work over. Post() may be called from any
// thread, the timer operations only on the user-interface thread.
class MainWindowLink {
 public:
  virtual ~MainWindowLink() = default;

  // Runs `work` on the user-interface thread after all work posted before.
  virtual void Post(std::function<void()> work) = 0;
  virtual void StartTimer(unsigned id, unsigned period_ms) = 0;
  virtual void StopTimer(unsigned id) = 0;
};

}  // namespace tellaro::sip
