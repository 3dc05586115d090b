#pragma once

#include <functional>
#include <string>
#include <string_view>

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

// What the engine may do to the main window. Post() may be called from any
// thread; everything else only on the user-interface thread, so the stack's
// handlers wrap their window changes in Post(). Controls are named as in the
// main layout; a missing control makes an operation do nothing.
class MainWindowLink {
 public:
  virtual ~MainWindowLink() = default;

  // Runs `work` on the user-interface thread after all work posted before.
  virtual void Post(std::function<void()> work) = 0;

  // A `uistr_` text of the skin, read fresh at each use ("" when absent).
  virtual std::string Text(std::string_view key) = 0;

  virtual bool HasControl(std::string_view name) = 0;
  virtual std::string GetText(std::string_view name) = 0;
  // Sets the text and repaints the control.
  virtual void SetText(std::string_view name, std::string_view text) = 0;
  virtual void SetVisible(std::string_view name, bool visible) = 0;
  virtual void SetEnabled(std::string_view name, bool enabled) = 0;
  virtual void SetFocus(std::string_view name) = 0;
  virtual void SetValue(std::string_view name, int value) = 0;  // slider or progress bar
  // The images of a button or option in its states; an empty name is left as it is.
  virtual void SetImages(std::string_view name, std::string_view normal, std::string_view hot,
                         std::string_view pushed, std::string_view selected, std::string_view focused) = 0;

  virtual void StartTimer(unsigned id, unsigned period_ms) = 0;
  virtual void StopTimer(unsigned id) = 0;

  // Brings a window hidden in the notification area back.
  virtual void ShowNormal() = 0;
  // Owner for message boxes about this window (nullptr for none).
  virtual void* MessageBoxOwner() = 0;
  // Message boxes the engine needs: an error about the window's work, an
  // error that ends start-up (before the window shows, so owned by nothing),
  // and a yes-or-no question at start-up (true for yes).
  virtual void ShowErrorBox(std::string_view text) = 0;
  virtual void ShowFatalErrorBox(std::string_view text) = 0;
  virtual bool AskYesNo(std::string_view text) = 0;
  // Tells the user something that needs no answer (a desktop notification),
  // without holding up a call.
  virtual void ShowNotice(std::string_view text) = 0;

  // A call from `number` rings on the line: the desktop is told (a
  // notification that can answer or decline it, the tray icon asking for
  // attention) until the call stops ringing because it was answered,
  // declined, or given up by the caller (`missed`).
  virtual void CallRings(std::string_view number) = 0;
  virtual void CallStoppedRinging(std::string_view number, bool missed) = 0;

  // Main-window operations the engine triggers.
  virtual void ReloadRecentCalls() = 0;
  virtual void SelectLine(int line_number) = 0;
};

}  // namespace tellaro::sip
