/*
 * Test backend: HeadlessWindow records what each call asked for, and HeadlessBackend keeps a task
 * queue and a timer map under one mutex, both drained only when the test calls RunPending, Run or
 * AdvanceTime. Timers are keyed by window and id, with an interval, a next due time on the manual
 * clock and a sequence number that breaks ties. The input helpers send the same messages the GTK
 * backend sends.
 */
#include "ui/kit/headless_backend.h"

#include <glib.h>

#include "ui/kit/window.h"

namespace tellaro::kit {

HeadlessWindow::HeadlessWindow(HeadlessBackend& backend, CWindowWnd& window, const Rect& bounds)
    : backend_(backend), window_(window), bounds_(bounds) {}

// Dropping this window's timers keeps AdvanceTime from calling into a destroyed window.
HeadlessWindow::~HeadlessWindow() {
  std::lock_guard lock(backend_.mutex_);
  for (auto it = backend_.timers_.begin(); it != backend_.timers_.end();) {
    if (it->first.window == this) it = backend_.timers_.erase(it);
    else ++it;
  }
}

void HeadlessWindow::Show(bool show, bool take_focus) {
  visible_ = show;
  focused_ = show && take_focus;
}

void HeadlessWindow::SetBounds(const Rect& bounds) {
  bool resized = bounds.Width() != bounds_.Width() || bounds.Height() != bounds_.Height();
  bounds_ = bounds;
  if (resized) window_.OnNativeBoundsChanged(bounds_);
}

void HeadlessWindow::SetTimer(UINT id, UINT elapse_ms) {
  std::lock_guard lock(backend_.mutex_);
  // Re-setting an id replaces its entry: at now 1000, SetTimer(7, 50) makes it due at 1050.
  backend_.timers_[{this, id}] = {elapse_ms, backend_.now_ + elapse_ms, ++backend_.timer_order_};
}

void HeadlessWindow::KillTimer(UINT id) {
  std::lock_guard lock(backend_.mutex_);
  backend_.timers_.erase({this, id});
}

bool HeadlessWindow::HasTimer(UINT id) const {
  std::lock_guard lock(backend_.mutex_);
  // The key holds a non-const pointer; the cast serves only the lookup.
  return backend_.timers_.count({const_cast<HeadlessWindow*>(this), id}) != 0;
}

HeadlessBackend::HeadlessBackend() = default;
HeadlessBackend::~HeadlessBackend() = default;

std::unique_ptr<NativeWindow> HeadlessBackend::CreateNativeWindow(CWindowWnd& window, const Rect& bounds) {
  return std::make_unique<HeadlessWindow>(*this, window, bounds);
}

void HeadlessBackend::Post(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(task));
}

void HeadlessBackend::Run() {
  // Timers never fire here; only AdvanceTime fires them.
  while (!quit_requested_) {
    if (RunPending() == 0) break;
  }
}

void HeadlessBackend::Quit(int exit_code) {
  quit_requested_ = true;
  exit_code_ = exit_code;
}

Rect HeadlessBackend::GetWorkArea(Point) { return work_area_; }

std::size_t HeadlessBackend::RunPending() {
  std::size_t ran = 0;
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty()) return ran;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    // The lock is released while a task runs, so it may Post, and that work runs in the same call.
    task();
    ++ran;
  }
}

void HeadlessBackend::AdvanceTime(std::uint64_t ms) {
  const std::uint64_t end = now_ + ms;
  for (;;) {
    HeadlessWindow* window = nullptr;
    UINT id = 0;
    {
      std::lock_guard lock(mutex_);
      const Timer* next = nullptr;
      for (auto& [key, timer] : timers_) {
        if (timer.due > end) continue;
        // Picks the earliest due time within the window, and on equal times the lower order. With
        // A every 30 and B every 50 from 0, advancing 100 fires A30, B50, A60, A90, B100, and the
        // clock ends at 100.
        if (!next || timer.due < next->due || (timer.due == next->due && timer.order < next->order)) {
          next = &timer;
          window = key.window;
          id = key.id;
        }
      }
      if (!next) break;
      // The clock moves to the fire time before the send, and the timer is rescheduled first, so
      // the handler sees the right NowMs and may kill or reset it.
      now_ = next->due;
      Timer& t = timers_[{window, id}];
      t.due += t.interval;
      t.order = ++timer_order_;
    }
    // Sent outside the lock, since the handler may set or kill timers, which take the mutex.
    window->window().SendMessage(WM_TIMER, id, 0);
    RunPending();
  }
  now_ = end;
}

HeadlessWindow* HeadlessBackend::Native(const CWindowWnd& window) {
  // Only valid for windows made by a HeadlessBackend.
  return static_cast<HeadlessWindow*>(window.GetHWND());
}

void HeadlessBackend::MouseMove(CWindowWnd& window, Point pt) {
  window.SendMessage(WM_MOUSEMOVE, 0, MakeLParam(pt.x, pt.y));
}

void HeadlessBackend::MouseDown(CWindowWnd& window, Point pt) {
  // Moving first gives hover state as a real pointer would.
  MouseMove(window, pt);
  window.OnNativeButtonDown(pt, false, false);
}

void HeadlessBackend::MouseUp(CWindowWnd& window, Point pt) {
  // Skipped when the down handler closed the window.
  if (window.GetHWND()) window.SendMessage(WM_LBUTTONUP, 0, MakeLParam(pt.x, pt.y));
}

void HeadlessBackend::Click(CWindowWnd& window, Point pt) {
  MouseDown(window, pt);
  MouseUp(window, pt);
}

void HeadlessBackend::DoubleClick(CWindowWnd& window, Point pt) {
  // A full click, then a down flagged as double, then its up.
  Click(window, pt);
  window.OnNativeButtonDown(pt, true, false);
  MouseUp(window, pt);
}

void HeadlessBackend::RightClick(CWindowWnd& window, Point pt) {
  MouseMove(window, pt);
  window.OnNativeButtonDown(pt, false, true);
  if (window.GetHWND()) window.SendMessage(WM_RBUTTONUP, 0, MakeLParam(pt.x, pt.y));
}

void HeadlessBackend::Wheel(CWindowWnd& window, Point pt, int delta) {
  window.SendMessage(WM_MOUSEWHEEL, static_cast<WPARAM>(static_cast<std::uint16_t>(delta)) << 16,
                     MakeLParam(pt.x, pt.y));
}

void HeadlessBackend::KeyPress(CWindowWnd& window, UINT vk, LPARAM modifiers) {
  // Stops if the key closed the window. Ctrl+'A' gives 1, 'A' alone gives 'a' (65 + 32), Shift+'A'
  // gives 'A'; digits ignore Shift.
  window.SendMessage(WM_KEYDOWN, vk, MakeKeyLParam(modifiers));
  if (!window.GetHWND()) return;
  UINT ch = 0;
  if (vk == VK_RETURN || vk == VK_ESCAPE || vk == VK_BACK || vk == VK_TAB || vk == VK_SPACE) ch = vk;
  else if (vk >= '0' && vk <= '9') ch = vk;
  else if (vk >= 'A' && vk <= 'Z' && (modifiers & KEYMOD_CONTROL)) ch = vk - 'A' + 1;
  else if (vk >= 'A' && vk <= 'Z') ch = (modifiers & KEYMOD_SHIFT) ? vk : vk + 32;
  else if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) ch = '0' + (vk - VK_NUMPAD0);
  if (ch) window.SendMessage(WM_CHAR, ch, 0);
}

void HeadlessBackend::TypeText(CWindowWnd& window, std::string_view text) {
  std::string copy(text);
  // Invalid UTF-8 sends nothing; the copy supplies the NUL the loop stops at, and typing stops
  // once the window closes.
  if (!g_utf8_validate(copy.c_str(), static_cast<gssize>(copy.size()), nullptr)) return;
  for (const char* p = copy.c_str(); *p && window.GetHWND(); p = g_utf8_next_char(p))
    window.SendMessage(WM_CHAR, g_utf8_get_char(p), 0);
}

}  // namespace tellaro::kit
