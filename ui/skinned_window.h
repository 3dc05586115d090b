#pragma once

#include <string>

#include "ui/kit/button.h"
#include "ui/kit/control_manager.h"
#include "ui/kit/notify.h"
#include "ui/kit/window.h"

namespace tellaro::ui {

// Creation styles of the skinned windows.
inline constexpr std::uint32_t kMainWindowStyle = 0x96C80000;  // popup, visible, caption, system menu
inline constexpr std::uint32_t kDialogStyle = 0x10CF0000;      // visible, overlapped window

// The frame every window of the program shares: a borderless window filled
// from one layout of the skin, with the title-bar buttons, dragging by the
// caption area, resizing at the edges, a rounded shape and maximising to the
// work area. Windows derive from it, add their start in InitWindow, and
// handle their own messages and notifications before passing the rest to
// SkinnedWindow::HandleMessage and SkinnedWindow::Notify.
//
// Objects are created with new; each deletes itself after its final message.
class SkinnedWindow : public kit::CWindowWnd, public kit::INotifyUI {
 public:
  // `is_dialog`: Esc closes the window, and the title button (which only
  // shows the title) moves and maximises it like the title bar.
  SkinnedWindow(std::string layout_file, bool is_dialog);
  ~SkinnedWindow() override;

  kit::CControlManagerUI& manager() { return manager_; }
  const std::string& layout_file() const { return layout_file_; }

  // Title-bar clicks (by identity): close, minimise, maximise, restore.
  void Notify(kit::TNotifyUI& msg) override;

 protected:
  std::string_view GetWindowClassName() const override;
  kit::UINT GetClassStyle() const override;
  kit::LRESULT HandleMessage(kit::UINT msg, kit::WPARAM wparam, kit::LPARAM lparam) override;
  void OnFinalMessage(kit::HWND hwnd) override;

  // The window's own start, after the tree is attached.
  virtual void InitWindow();
  // True when `msg` was a title-bar click that the frame acted on.
  bool HandleTitleBarClick(const kit::TNotifyUI& msg);

  kit::LRESULT OnCreate();
  kit::LRESULT OnNcHitTest(kit::LPARAM lparam);
  kit::LRESULT OnSysCommand(kit::WPARAM wparam, kit::LPARAM lparam);

  kit::CControlManagerUI manager_;
  kit::CButtonUI* close_btn_ = nullptr;
  kit::CButtonUI* max_btn_ = nullptr;
  kit::CButtonUI* restore_btn_ = nullptr;
  kit::CButtonUI* min_btn_ = nullptr;

 private:
  std::string layout_file_;
  bool is_dialog_;
};

}  // namespace tellaro::ui
