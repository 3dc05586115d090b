#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "ui/kit/backend.h"
#include "ui/kit/geometry.h"
#include "ui/kit/messages.h"

namespace tellaro::kit {

// Handle of a window: its native side, or nothing once it is destroyed.
using HWND = NativeWindow*;

// A top-level window driven by messages. Subclasses handle messages in
// HandleMessage and pass the rest to the base, which ends in default
// handling (DefWindowProc). The object outlives its native window until
// OnFinalMessage, which runs after the outermost message handler returned.
class CWindowWnd {
 public:
  CWindowWnd();
  virtual ~CWindowWnd();
  CWindowWnd(const CWindowWnd&) = delete;
  CWindowWnd& operator=(const CWindowWnd&) = delete;

  HWND GetHWND() const { return native_.get(); }
  // Owner to hand to a desktop message box or menu about this window;
  // nullptr once the window is gone.
  void* DesktopOwner() const { return native_ ? native_->DesktopHandle() : nullptr; }

  // Creates the native window and sends WM_CREATE. Returns nothing when
  // WM_CREATE answered -1; the final message then follows from the queue.
  HWND Create(HWND parent, std::string_view title, std::uint32_t style, std::uint32_t ex_style, int x = 0, int y = 0,
              int cx = 0, int cy = 0);
  // Centres on the work area of the window's monitor.
  void CenterWindow();
  void ShowWindow(bool show = true, bool take_focus = true);
  // Posts WM_CLOSE.
  void Close();
  LRESULT SendMessage(UINT msg, WPARAM wparam = 0, LPARAM lparam = 0);
  // Queues a message; callable from any thread. Dropped if the window is
  // gone when its turn comes.
  void PostMessage(UINT msg, WPARAM wparam = 0, LPARAM lparam = 0);
  // Queues a closure for the UI thread; callable from any thread. Dropped
  // if the window is gone when its turn comes.
  void PostTask(std::function<void()> task);
  bool SetTimer(UINT id, UINT elapse_ms);
  bool KillTimer(UINT id);

  std::uint32_t GetStyle() const { return style_; }
  void SetStyle(std::uint32_t style) { style_ = style; }
  std::uint32_t GetExStyle() const { return ex_style_; }
  void SetExStyle(std::uint32_t ex_style) { ex_style_ = ex_style; }
  Rect GetClientRect() const;
  // Screen rectangle of the window.
  Rect GetWindowRect() const;
  Point ScreenToClient(Point screen) const;
  void MoveWindow(const Rect& screen);
  bool IsWindowVisible() const;
  bool IsZoomed() const { return zoomed_; }
  bool IsIconic() const { return iconic_; }
  // Constant alpha of a layered window (240 of 255 for the skinned frame).
  void SetLayeredOpacity(std::uint8_t alpha);
  // Rounded window shape with the given corner ellipse.
  void SetRoundCorner(Size corner);
  void SetToolTip(std::string_view text);

  // Native input from a backend, in client coordinates. A press first asks
  // WM_NCHITTEST; frame codes start a move or resize drag, and a double
  // click on the caption becomes WM_NCLBUTTONDBLCLK.
  void OnNativeButtonDown(Point client, bool double_click, bool right);
  // The desktop moved or resized the window.
  void OnNativeBoundsChanged(const Rect& screen);

  // The message loop of the process and its end.
  static void MessageLoop();
  static void PostQuitMessage(int exit_code);

 protected:
  virtual std::string_view GetWindowClassName() const = 0;
  virtual std::string_view GetSuperClassName() const;
  virtual UINT GetClassStyle() const;
  virtual LRESULT HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam);
  // After the native window is gone; a window created with new may delete itself here.
  virtual void OnFinalMessage(HWND hwnd);
  // Default handling: WM_CLOSE destroys, WM_SYSCOMMAND minimises, maximises
  // (to the work area WM_GETMINMAXINFO gives), restores and closes.
  LRESULT DefWindowProc(UINT msg, WPARAM wparam, LPARAM lparam);
  void DestroyWindow();

 private:
  void Maximize();
  void Restore();
  void FinalMessage();

  std::unique_ptr<NativeWindow> native_;
  // Lets queued work find out whether the window still exists.
  const std::shared_ptr<std::atomic<CWindowWnd*>> self_;
  std::uint32_t style_ = 0;
  std::uint32_t ex_style_ = 0;
  bool zoomed_ = false;
  bool iconic_ = false;
  Rect restore_bounds_;
  int depth_ = 0;
  bool final_pending_ = false;
  HWND final_hwnd_ = nullptr;
};

}  // namespace tellaro::kit
