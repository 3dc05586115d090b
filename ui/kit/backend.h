#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "ui/kit/event.h"
#include "ui/kit/geometry.h"
#include "ui/kit/messages.h"

namespace tellaro::kit {

class CWindowWnd;

// The desktop side of one kit window. Bounds are the client area in screen
// coordinates (kit windows have no native frame).
class NativeWindow {
 public:
  virtual ~NativeWindow() = default;
  virtual void SetTitle(std::string_view title) = 0;
  virtual void Show(bool show, bool take_focus) = 0;
  virtual bool IsVisible() const = 0;
  virtual void Minimize() = 0;
  virtual void Unminimize() = 0;
  virtual Rect GetBounds() const = 0;
  virtual void SetBounds(const Rect& bounds) = 0;
  virtual void Invalidate(const Rect& client_rect) = 0;
  virtual void SetTimer(UINT id, UINT elapse_ms) = 0;
  virtual void KillTimer(UINT id) = 0;
  virtual void SetOpacity(std::uint8_t alpha) = 0;
  // Corner ellipse of the window's shape; 0,0 for square corners.
  virtual void SetRoundCorner(Size corner) = 0;
  virtual void SetMinSize(Size size) = 0;
  virtual void SetToolTip(std::string_view text) = 0;
  virtual void SetCursor(Cursor cursor) = 0;
  // Hands a press on the frame to the desktop: move, or resize at the edge
  // named by a hit-test code.
  virtual void BeginMoveDrag(Point screen) = 0;
  virtual void BeginResizeDrag(LRESULT hit, Point screen) = 0;
  // What the desktop services (message boxes, menus, choosers) take as their
  // owner: the toolkit's own window object, not this wrapper.
  virtual void* DesktopHandle() = 0;
};

// A windowing system: GTK on a desktop, or headless for tests.
class Backend {
 public:
  virtual ~Backend() = default;
  virtual std::unique_ptr<NativeWindow> CreateNativeWindow(CWindowWnd& window, const Rect& bounds) = 0;
  // Runs `task` on the UI thread after the current work; callable from any
  // thread. Tasks run in the order posted.
  virtual void Post(std::function<void()> task) = 0;
  virtual void Run() = 0;
  virtual void Quit(int exit_code) = 0;
  // Work area (screen minus panels) of the monitor showing `point`, or of the
  // primary monitor when none does.
  virtual Rect GetWorkArea(Point point) = 0;
  virtual std::uint64_t NowMs() = 0;
  // The desktop's clipboard, as UTF-8 text.
  virtual void SetClipboardText(std::string_view text) = 0;
  virtual std::string GetClipboardText() = 0;
};

// The process-wide backend; the program installs one before creating windows.
void SetBackend(Backend* backend);
Backend& GetBackend();
bool HasBackend();

}  // namespace tellaro::kit
