#include "ui/skinned_window.h"

#include "platform/message_box.h"
#include "ui/skin_language.h"

namespace tellaro::ui {

using namespace tellaro::kit;

SkinnedWindow::SkinnedWindow(std::string layout_file, bool is_dialog)
    : layout_file_(LayoutFile(layout_file)), is_dialog_(is_dialog) {}

SkinnedWindow::~SkinnedWindow() = default;

std::string_view SkinnedWindow::GetWindowClassName() const { return "UIMainFrame"; }

UINT SkinnedWindow::GetClassStyle() const { return CS_DBLCLKS; }

void SkinnedWindow::InitWindow() {}

void SkinnedWindow::OnFinalMessage(HWND) { delete this; }

LRESULT SkinnedWindow::OnCreate() {
  SetStyle((GetStyle() & 0xFF3FFFFFu) | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
  SetExStyle(GetExStyle() | WS_EX_LAYERED);
  SetLayeredOpacity(240);
  manager_.Init(this);
  CControlUI* root = manager_.BuildLayout(layout_file_);
  if (!root) {
    platform::ShowMessageBox(nullptr, "Missing skin data..", "ERROR", platform::kMbIconError);
    PostQuitMessage(0);
    return -1;
  }
  manager_.AttachDialog(root);
  manager_.AddNotifier(this);
  close_btn_ = dynamic_cast<CButtonUI*>(manager_.FindControl("closebtn"));
  max_btn_ = dynamic_cast<CButtonUI*>(manager_.FindControl("maxbtn"));
  restore_btn_ = dynamic_cast<CButtonUI*>(manager_.FindControl("restorebtn"));
  min_btn_ = dynamic_cast<CButtonUI*>(manager_.FindControl("minbtn"));
  InitWindow();
  return 0;
}

LRESULT SkinnedWindow::OnNcHitTest(LPARAM lparam) {
  Point pt = ScreenToClient({GetXLParam(lparam), GetYLParam(lparam)});
  const Rect rc = GetClientRect();
  if (!IsZoomed()) {
    const Rect& sb = manager_.GetSizeBox();
    if (pt.y < rc.top + sb.top) {
      if (pt.x < rc.left + sb.left) return HTTOPLEFT;
      if (pt.x > rc.right - sb.right) return HTTOPRIGHT;
      return HTTOP;
    }
    if (pt.y > rc.bottom - sb.bottom) {
      if (pt.x < rc.left + sb.left) return HTBOTTOMLEFT;
      if (pt.x > rc.right - sb.right) return HTBOTTOMRIGHT;
      return HTBOTTOM;
    }
    if (pt.x < rc.left + sb.left) return HTLEFT;
    if (pt.x > rc.right - sb.right) return HTRIGHT;
  }
  const Rect& cap = manager_.GetCaptionRect();
  if (pt.x >= rc.left + cap.left && pt.x < rc.right - cap.right && pt.y >= cap.top && pt.y < cap.bottom) {
    CControlUI* control = manager_.FindControl(pt);
    if (control) {
      std::string_view cls = control->GetClass();
      if (cls != "ButtonUI" && cls != "OptionUI" && cls != "TextUI") return HTCAPTION;
      // A dialog's title button only shows the title and spans the title bar:
      // it moves and maximises the window like the bar around it.
      if (is_dialog_ && control->GetName() == "sys_ico") return HTCAPTION;
    }
  }
  return HTCLIENT;
}

LRESULT SkinnedWindow::OnSysCommand(WPARAM wparam, LPARAM lparam) {
  const bool was_zoomed = IsZoomed();
  LRESULT result = DefWindowProc(WM_SYSCOMMAND, wparam, lparam);
  if (!GetHWND() || IsZoomed() == was_zoomed) return result;
  if (max_btn_) max_btn_->SetVisible(!IsZoomed());
  if (restore_btn_) restore_btn_->SetVisible(IsZoomed());
  return result;
}

LRESULT SkinnedWindow::HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) {
  switch (msg) {
    case WM_CREATE:
      return OnCreate();
    case WM_SIZE: {
      const Size& corner = manager_.GetRoundCorner();
      if (wparam != SIZE_MINIMIZED && (corner.cx != 0 || corner.cy != 0)) SetRoundCorner(corner);
      break;
    }
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
      Rect r = GetWindowRect();
      Rect work = GetBackend().GetWorkArea({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
      info->ptMaxPosition = {work.left, work.top};
      info->ptMaxSize = {work.Width(), work.Height()};
      break;
    }
    case WM_NCACTIVATE:
      return wparam == 0 ? 1 : 0;
    case WM_NCCALCSIZE:
    case WM_NCPAINT:
      return 0;
    case WM_NCHITTEST:
      return OnNcHitTest(lparam);
    case WM_SYSCOMMAND:
      return OnSysCommand(wparam, lparam);
    case WM_CHAR:
      if (is_dialog_ && wparam == VK_ESCAPE) {
        Close();
        return 0;
      }
      break;
    default:
      break;
  }
  LRESULT result = 0;
  if (manager_.MessageHandler(msg, wparam, lparam, result)) return result;
  return DefWindowProc(msg, wparam, lparam);
}

bool SkinnedWindow::HandleTitleBarClick(const TNotifyUI& msg) {
  if (msg.sType != "click" || !msg.pSender) return false;
  if (msg.pSender == close_btn_) {
    Close();
  } else if (msg.pSender == min_btn_) {
    SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
  } else if (msg.pSender == max_btn_) {
    SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  } else if (msg.pSender == restore_btn_) {
    SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
  } else {
    return false;
  }
  return true;
}

void SkinnedWindow::Notify(TNotifyUI& msg) { HandleTitleBarClick(msg); }

}  // namespace tellaro::ui
