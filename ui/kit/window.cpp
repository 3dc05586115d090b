/*
 * Wraps one backend NativeWindow and routes every event through SendMessage into the virtual
 * HandleMessage, which falls through to DefWindowProc. Posted messages and tasks capture a weak
 * reference to self_, a shared atomic pointer cleared by FinalMessage and by the destructor, so
 * queued work finds out whether the object still exists. depth_ counts nested SendMessage calls,
 * so that a DestroyWindow inside a handler postpones FinalMessage until the outermost call
 * returns. Maximise and minimise are emulated with zoomed_, iconic_ and restore_bounds_ plus
 * explicit WM_SIZE messages.
 */
#include "ui/kit/window.h"

namespace tellaro::kit {

CWindowWnd::CWindowWnd() : self_(std::make_shared<std::atomic<CWindowWnd*>>(this)) {}

CWindowWnd::~CWindowWnd() {
  // Queued closures that still hold the shared state see nullptr from here on and do nothing.
  self_->store(nullptr);
  native_.reset();
}

std::string_view CWindowWnd::GetSuperClassName() const { return {}; }

UINT CWindowWnd::GetClassStyle() const { return 0; }

HWND CWindowWnd::Create(HWND, std::string_view title, std::uint32_t style, std::uint32_t ex_style, int x, int y,
                        int cx, int cy) {
  // A second Create returns the existing handle and sends no second WM_CREATE.
  if (native_) return native_.get();
  style_ = style;
  ex_style_ = ex_style;
  zoomed_ = iconic_ = false;
  // The default size of 0 becomes 1 by 1 pixel, so the native side never gets an empty rectangle.
  native_ = GetBackend().CreateNativeWindow(*this, {x, y, x + std::max(cx, 1), y + std::max(cy, 1)});
  native_->SetTitle(title);
  HWND hwnd = native_.get();
  if (SendMessage(WM_CREATE) == -1) {
    // Creation failed: the object learns it through its final message, from
    // the queue, so the caller's next calls still reach a live object.
    native_.reset();
    // OnFinalMessage still receives the handle this window had.
    final_hwnd_ = hwnd;
    std::weak_ptr<std::atomic<CWindowWnd*>> weak = self_;
    GetBackend().Post([weak] {
      if (auto self = weak.lock())
        if (CWindowWnd* window = self->load()) window->FinalMessage();
    });
    return nullptr;
  }
  // The WM_CREATE handler may have destroyed the window already, since DestroyWindow resets
  // native_.
  if (!native_) return nullptr;
  MINMAXINFO info;
  SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  // Every message below can run a handler that destroys the window, which is why native_ is tested
  // again after each one.
  if (native_) native_->SetMinSize({info.ptMinTrackSize.x, info.ptMinTrackSize.y});
  Rect client = GetClientRect();
  // The first WM_SIZE lets handlers lay out before the window is shown.
  SendMessage(WM_SIZE, SIZE_RESTORED, MakeLParam(client.Width(), client.Height()));
  if (native_ && (style_ & WS_VISIBLE)) native_->Show(true, true);
  return native_.get();
}

void CWindowWnd::CenterWindow() {
  if (!native_) return;
  Rect r = native_->GetBounds();
  Rect work = GetBackend().GetWorkArea({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  int x = work.left + (work.Width() - r.Width()) / 2;
  int y = work.top + (work.Height() - r.Height()) / 2;
  // A window larger than the work area keeps its top-left corner on it: a 1200-pixel window on a
  // 1000-pixel area gives x = -100, which becomes 0.
  x = std::max(x, work.left);
  y = std::max(y, work.top);
  native_->SetBounds({x, y, x + r.Width(), y + r.Height()});
}

void CWindowWnd::ShowWindow(bool show, bool take_focus) {
  if (!native_) return;
  if (show && iconic_) {
    iconic_ = false;
    native_->Unminimize();
  }
  native_->Show(show, take_focus);
}

void CWindowWnd::Close() { PostMessage(WM_CLOSE); }

LRESULT CWindowWnd::SendMessage(UINT msg, WPARAM wparam, LPARAM lparam) {
  ++depth_;
  LRESULT result = HandleMessage(msg, wparam, lparam);
  // FinalMessage runs only when the outermost SendMessage returns. The result is already saved, so
  // no member is read after a possible delete.
  if (--depth_ == 0 && final_pending_) {
    final_pending_ = false;
    FinalMessage();  // may delete this
  }
  return result;
}

void CWindowWnd::PostMessage(UINT msg, WPARAM wparam, LPARAM lparam) {
  std::weak_ptr<std::atomic<CWindowWnd*>> weak = self_;
  GetBackend().Post([weak, msg, wparam, lparam] {
    if (auto self = weak.lock())
      if (CWindowWnd* window = self->load(); window && window->native_) window->SendMessage(msg, wparam, lparam);
  });
}

void CWindowWnd::PostTask(std::function<void()> task) {
  std::weak_ptr<std::atomic<CWindowWnd*>> weak = self_;
  GetBackend().Post([weak, task = std::move(task)] {
    if (auto self = weak.lock())
      if (self->load()) task();
  });
}

bool CWindowWnd::SetTimer(UINT id, UINT elapse_ms) {
  if (!native_) return false;
  // An interval of 0 becomes 1 ms.
  native_->SetTimer(id, std::max(elapse_ms, 1u));
  return true;
}

bool CWindowWnd::KillTimer(UINT id) {
  if (!native_) return false;
  native_->KillTimer(id);
  return true;
}

Rect CWindowWnd::GetClientRect() const {
  if (!native_) return {};
  Rect r = native_->GetBounds();
  // The client area is the whole window bounds moved to the origin; no frame is subtracted.
  return {0, 0, r.Width(), r.Height()};
}

Rect CWindowWnd::GetWindowRect() const { return native_ ? native_->GetBounds() : Rect{}; }

Point CWindowWnd::ScreenToClient(Point screen) const {
  Rect r = GetWindowRect();
  // Without a native window the rectangle is empty and the point comes back unchanged.
  return {screen.x - r.left, screen.y - r.top};
}

void CWindowWnd::MoveWindow(const Rect& screen) {
  if (native_) native_->SetBounds(screen);
}

bool CWindowWnd::IsWindowVisible() const { return native_ && native_->IsVisible(); }

void CWindowWnd::SetLayeredOpacity(std::uint8_t alpha) {
  if (native_) native_->SetOpacity(alpha);
}

void CWindowWnd::SetRoundCorner(Size corner) {
  if (native_) native_->SetRoundCorner(corner);
}

void CWindowWnd::SetToolTip(std::string_view text) {
  if (native_) native_->SetToolTip(text);
}

void CWindowWnd::OnNativeButtonDown(Point client, bool double_click, bool right) {
  Rect bounds = GetWindowRect();
  Point screen{client.x + bounds.left, client.y + bounds.top};
  // WM_NCHITTEST takes screen coordinates, so the client point is shifted by the window origin
  // first.
  LRESULT hit = SendMessage(WM_NCHITTEST, 0, MakeLParam(screen.x, screen.y));
  if (!native_) return;
  LPARAM at = MakeLParam(client.x, client.y);
  // HTNOWHERE counts as client area as well.
  if (hit == HTCLIENT || hit == HTNOWHERE) {
    if (right) SendMessage(WM_RBUTTONDOWN, 0, at);
    else SendMessage(double_click ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN, 0, at);
    return;
  }
  // Right presses on frame areas are dropped.
  if (right) return;
  if (double_click) {
    SendMessage(WM_NCLBUTTONDBLCLK, static_cast<WPARAM>(hit), MakeLParam(screen.x, screen.y));
  } else if (hit == HTCAPTION) {
    // A maximised window cannot be dragged away from its place.
    if (!zoomed_) native_->BeginMoveDrag(screen);
  } else if (hit >= HTLEFT && hit <= HTBOTTOMRIGHT) {
    // Any hit code from HTLEFT to HTBOTTOMRIGHT is handed to the native resize drag as it is.
    native_->BeginResizeDrag(hit, screen);
  }
}

void CWindowWnd::OnNativeBoundsChanged(const Rect& screen) {
  if (!native_) return;
  // A desktop resize of a maximised window still reports SIZE_MAXIMIZED.
  SendMessage(WM_SIZE, zoomed_ ? SIZE_MAXIMIZED : SIZE_RESTORED, MakeLParam(screen.Width(), screen.Height()));
}

void CWindowWnd::MessageLoop() { GetBackend().Run(); }

void CWindowWnd::PostQuitMessage(int exit_code) { GetBackend().Quit(exit_code); }

LRESULT CWindowWnd::HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) {
  return DefWindowProc(msg, wparam, lparam);
}

void CWindowWnd::OnFinalMessage(HWND) {}

LRESULT CWindowWnd::DefWindowProc(UINT msg, WPARAM wparam, LPARAM) {
  switch (msg) {
    case WM_CLOSE:
      DestroyWindow();
      return 0;
    case WM_NCHITTEST:
      // The default answer makes the whole window client area, so no move or resize drag starts
      // unless a subclass answers otherwise.
      return HTCLIENT;
    case WM_NCLBUTTONDBLCLK:
      // A caption double-click toggles maximise only for windows with WS_MAXIMIZEBOX.
      if (static_cast<LRESULT>(wparam) == HTCAPTION && (style_ & WS_MAXIMIZEBOX))
        SendMessage(WM_SYSCOMMAND, zoomed_ ? SC_RESTORE : SC_MAXIMIZE, 0);
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits of the command are masked off before the comparison.
      switch (wparam & 0xFFF0) {
        case SC_CLOSE:
          SendMessage(WM_CLOSE);
          break;
        case SC_MINIMIZE:
          // Minimising twice does nothing. The WM_SIZE it sends carries a size of 0.
          if (native_ && !iconic_) {
            iconic_ = true;
            native_->Minimize();
            SendMessage(WM_SIZE, SIZE_MINIMIZED, 0);
          }
          break;
        case SC_MAXIMIZE:
          Maximize();
          break;
        case SC_RESTORE:
          Restore();
          break;
        default:
          break;
      }
      return 0;
    default:
      return 0;
  }
}

void CWindowWnd::Maximize() {
  if (!native_ || zoomed_) return;
  Rect bounds = native_->GetBounds();
  Rect work = GetBackend().GetWorkArea({(bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2});
  MINMAXINFO info;
  // The work area is filled in first, so a WM_GETMINMAXINFO handler only needs to change what it
  // wants.
  info.ptMaxPosition = {work.left, work.top};
  info.ptMaxSize = {work.Width(), work.Height()};
  SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  if (!native_) return;
  // The bounds to restore are saved only once the handler has left the window alive.
  restore_bounds_ = bounds;
  zoomed_ = true;
  native_->SetBounds({info.ptMaxPosition.x, info.ptMaxPosition.y, info.ptMaxPosition.x + info.ptMaxSize.x,
                      info.ptMaxPosition.y + info.ptMaxSize.y});
  SendMessage(WM_SIZE, SIZE_MAXIMIZED, MakeLParam(info.ptMaxSize.x, info.ptMaxSize.y));
}

void CWindowWnd::Restore() {
  if (!native_) return;
  // Leaving the minimised state keeps zoomed_, so a window minimised while maximised comes back
  // maximised.
  if (iconic_) {
    iconic_ = false;
    native_->Unminimize();
    Rect r = GetClientRect();
    SendMessage(WM_SIZE, zoomed_ ? SIZE_MAXIMIZED : SIZE_RESTORED, MakeLParam(r.Width(), r.Height()));
    return;
  }
  if (!zoomed_) return;
  zoomed_ = false;
  native_->SetBounds(restore_bounds_);
  SendMessage(WM_SIZE, SIZE_RESTORED, MakeLParam(restore_bounds_.Width(), restore_bounds_.Height()));
}

void CWindowWnd::DestroyWindow() {
  if (!native_) return;
  // WM_DESTROY still sees the native window, while WM_NCDESTROY sees GetHWND() return nullptr.
  SendMessage(WM_DESTROY);
  final_hwnd_ = native_.get();
  native_.reset();
  SendMessage(WM_NCDESTROY);
  // Through DefWindowProc this runs inside SendMessage, so depth_ is above 0 and FinalMessage is
  // deferred to that call's return.
  if (depth_ == 0) FinalMessage();  // may delete this
  else final_pending_ = true;
}

void CWindowWnd::FinalMessage() {
  // self_ is cleared before OnFinalMessage, so queued messages and tasks are dropped even when the
  // subclass does not delete itself.
  self_->store(nullptr);
  OnFinalMessage(final_hwnd_);
}

}  // namespace tellaro::kit
