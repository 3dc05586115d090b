#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ui/kit/backend.h"

namespace tellaro::kit {

class CWindowWnd;
class HeadlessBackend;

// A window without a display: it records what the desktop would have done.
class HeadlessWindow final : public NativeWindow {
 public:
  HeadlessWindow(HeadlessBackend& backend, CWindowWnd& window, const Rect& bounds);
  ~HeadlessWindow() override;

  void SetTitle(std::string_view title) override { title_ = std::string(title); }
  void Show(bool show, bool take_focus) override;
  bool IsVisible() const override { return visible_; }
  void Minimize() override { minimized_ = true; }
  void Unminimize() override { minimized_ = false; }
  Rect GetBounds() const override { return bounds_; }
  void SetBounds(const Rect& bounds) override;
  void Invalidate(const Rect&) override {}
  void SetTimer(UINT id, UINT elapse_ms) override;
  void KillTimer(UINT id) override;
  void SetOpacity(std::uint8_t alpha) override { opacity_ = alpha; }
  void SetRoundCorner(Size corner) override { round_corner_ = corner; }
  void SetMinSize(Size size) override { min_size_ = size; }
  void SetToolTip(std::string_view text) override { tooltip_ = std::string(text); }
  void SetCursor(Cursor cursor) override { cursor_ = cursor; }
  void BeginMoveDrag(Point) override { last_drag_ = HTCAPTION; }
  void BeginResizeDrag(LRESULT hit, Point) override { last_drag_ = hit; }
  void* DesktopHandle() override { return this; }

  CWindowWnd& window() const { return window_; }
  const std::string& title() const { return title_; }
  bool minimized() const { return minimized_; }
  bool focused() const { return focused_; }
  std::uint8_t opacity() const { return opacity_; }
  Size round_corner() const { return round_corner_; }
  Size min_size() const { return min_size_; }
  const std::string& tooltip() const { return tooltip_; }
  Cursor cursor() const { return cursor_; }
  // Hit-test code of the last drag handed to the desktop (HTNOWHERE: none).
  LRESULT last_drag() const { return last_drag_; }
  bool HasTimer(UINT id) const;

 private:
  HeadlessBackend& backend_;
  CWindowWnd& window_;
  std::string title_;
  Rect bounds_;
  bool visible_ = false;
  bool minimized_ = false;
  bool focused_ = false;
  std::uint8_t opacity_ = 255;
  Size round_corner_;
  Size min_size_;
  std::string tooltip_;
  Cursor cursor_ = Cursor::kArrow;
  LRESULT last_drag_ = HTNOWHERE;
};

// The test backend: posted work waits in a queue the test drains, timers
// follow a manual clock, input is synthetic.
class HeadlessBackend final : public Backend {
 public:
  HeadlessBackend();
  ~HeadlessBackend() override;

  std::unique_ptr<NativeWindow> CreateNativeWindow(CWindowWnd& window, const Rect& bounds) override;
  void Post(std::function<void()> task) override;
  // Drains the queue until quit is asked for or nothing is left.
  void Run() override;
  void Quit(int exit_code) override;
  Rect GetWorkArea(Point point) override;
  std::uint64_t NowMs() override { return now_; }
  // An in-memory clipboard.
  void SetClipboardText(std::string_view text) override { clipboard_ = std::string(text); }
  std::string GetClipboardText() override { return clipboard_; }

  // Runs queued work (including work queued meanwhile); returns how much ran.
  std::size_t RunPending();
  // Moves the clock forward, firing due timers in time order (queued work
  // runs after each timer message).
  void AdvanceTime(std::uint64_t ms);
  bool QuitRequested() const { return quit_requested_; }
  int ExitCode() const { return exit_code_; }
  void ResetQuit() { quit_requested_ = false; }
  void SetWorkArea(const Rect& area) { work_area_ = area; }

  // Synthetic input in client coordinates of `window`.
  void MouseMove(CWindowWnd& window, Point pt);
  void MouseDown(CWindowWnd& window, Point pt);
  void MouseUp(CWindowWnd& window, Point pt);
  void Click(CWindowWnd& window, Point pt);
  void DoubleClick(CWindowWnd& window, Point pt);
  void RightClick(CWindowWnd& window, Point pt);
  void Wheel(CWindowWnd& window, Point pt, int delta);
  // WM_KEYDOWN, then WM_CHAR where the key gives a character (as a keyboard
  // driver would): digits, letters, space, Enter, Esc, Backspace, Tab; a
  // letter with Ctrl gives its control character.
  void KeyPress(CWindowWnd& window, UINT vk, LPARAM modifiers = 0);
  // WM_CHAR for each character of UTF-8 `text` (what an input method commits).
  void TypeText(CWindowWnd& window, std::string_view text);

  static HeadlessWindow* Native(const CWindowWnd& window);

 private:
  friend class HeadlessWindow;
  struct TimerKey {
    HeadlessWindow* window;
    UINT id;
    bool operator<(const TimerKey& o) const { return window != o.window ? window < o.window : id < o.id; }
  };
  struct Timer {
    UINT interval;
    std::uint64_t due;
    std::uint64_t order;
  };

  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
  std::map<TimerKey, Timer> timers_;
  std::uint64_t now_ = 0;
  std::uint64_t timer_order_ = 0;
  bool quit_requested_ = false;
  int exit_code_ = 0;
  Rect work_area_{0, 0, 1920, 1040};
  std::string clipboard_;
};

}  // namespace tellaro::kit
