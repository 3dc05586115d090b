#pragma once

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ui/kit/control.h"
#include "ui/kit/geometry.h"
#include "ui/kit/image.h"
#include "ui/kit/messages.h"
#include "ui/kit/notify.h"
#include "ui/kit/text_painter.h"

namespace tellaro::kit {

class CWindowWnd;

// The control manager of one window: owns the control tree, lays it out,
// paints it, routes the window's input messages to controls and delivers the
// controls' notifications to the window's listeners.
class CControlManagerUI {
 public:
  CControlManagerUI();
  ~CControlManagerUI();
  CControlManagerUI(const CControlManagerUI&) = delete;
  CControlManagerUI& operator=(const CControlManagerUI&) = delete;

  // Binds the manager to its window (may stay unbound for offscreen use).
  void Init(CWindowWnd* window);
  CWindowWnd* GetWindow() const { return window_; }

  // Builds a control tree from a layout entry of the resources; the window
  // attributes, fonts, images and defaults go into this manager. Nothing
  // when the layout cannot be read or parsed.
  CControlUI* BuildLayout(std::string_view file);
  CControlUI* BuildLayoutFromString(std::string_view xml);
  // Takes ownership of the tree and makes it the window's content.
  bool AttachDialog(CControlUI* root);
  CControlUI* GetRoot() const { return root_.get(); }

  void AddNotifier(INotifyUI* listener);
  void RemoveNotifier(INotifyUI* listener);
  // Delivers a notification to every listener at once, in order of adding.
  void SendNotify(CControlUI* sender, std::string_view type, WPARAM wparam = 0, LPARAM lparam = 0);

  // The kit's share of a window's messages (input, paint, size, min size).
  // Returns true when the message is consumed; `result` is its answer.
  bool MessageHandler(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result);

  CControlUI* FindControl(std::string_view name) const;
  CControlUI* FindControl(Point pt);

  // Window attributes from the layout's root element.
  const Size& GetInitSize() const { return init_size_; }
  const Rect& GetSizeBox() const { return size_box_; }
  const Rect& GetCaptionRect() const { return caption_; }
  const Size& GetRoundCorner() const { return round_corner_; }
  const Size& GetMinInfo() const { return min_info_; }
  void SetWindowAttribute(std::string_view name, std::string_view value);

  FontTable& Fonts() { return fonts_; }
  ImageCache& Images() { return images_; }
  std::uint32_t GetDefaultTextColor() const { return default_text_color_; }
  std::uint32_t GetDefaultDisabledColor() const { return default_disabled_color_; }
  std::uint32_t GetDefaultLinkColor() const { return default_link_color_; }
  // 0 when links keep their colour under the mouse.
  std::uint32_t GetDefaultLinkHoverColor() const { return default_link_hover_color_; }
  // "Default" elements: attribute lists every control of a class starts with.
  void AddDefaultAttributeList(std::string_view control_class, std::string_view list);
  const std::string* GetDefaultAttributeList(std::string_view control_class) const;

  CControlUI* GetFocus() const { return focus_; }
  // `by_keyboard` shows the focus ring; a click or the program moving the
  // focus hides it, as the pointer already shows where the user is.
  void SetFocus(CControlUI* control, bool by_keyboard = false);
  bool IsFocusShown() const { return focus_ && focus_shown_; }
  // Moves the focus to the next (previous) tab stop, wrapping; false when there is none.
  bool MoveFocus(bool backward);
  // Whether the kit has a use for `key` before the window's own shortcuts:
  // Tab moves the focus; Space and Enter press the control the keyboard
  // reached; Enter presses the panel's default button.
  bool WantsKey(UINT key) const;
  CControlUI* GetHot() const { return hot_; }
  // A control painted above the tree that gets the mouse first (a drop list).
  void SetOverlay(CControlUI* overlay);
  CControlUI* GetOverlay() const { return overlay_; }

  // Lays the tree out for the client size; runs on demand before painting.
  void SetClientSize(Size size);
  Size GetClientSize() const { return client_size_; }
  void NeedUpdate();
  void UpdateLayout();
  void Invalidate(const Rect& rc);
  // Area waiting to be repainted (empty when up to date).
  Rect TakeDirtyRect();

  // Paints `clip` of the window into `cr` (origin at the client top-left).
  void Paint(cairo_t* cr, const Rect& clip);
  // Renders the whole client area offscreen at `scale` pixels per logical
  // pixel; the caller destroys the surface.
  cairo_surface_t* RenderToSurface(int scale = 1);
  bool RenderToPng(const std::string& path, int scale = 1);

  std::uint64_t Now() const;
  // Used by controls: name registry and clearing references to a dying control.
  void RegisterName(CControlUI* control);
  void ReapControl(CControlUI* control);

 private:
  void DispatchEvent(CControlUI* target, UiEvent type, Point pt, UINT key = 0, LPARAM modifiers = 0, int wheel = 0);
  void SetHot(CControlUI* control, Point pt);
  void UpdateCursor(CControlUI* control, Point pt);

  CWindowWnd* window_ = nullptr;
  std::unique_ptr<CControlUI> root_;
  std::vector<INotifyUI*> notifiers_;
  std::unordered_map<std::string, CControlUI*> names_;
  std::unordered_map<std::string, std::string> defaults_;
  FontTable fonts_;
  ImageCache images_;
  Size init_size_;
  Rect size_box_;
  Rect caption_;
  Size round_corner_;
  Size min_info_;
  Size max_info_;
  std::uint32_t default_text_color_ = 0xFF000000;
  std::uint32_t default_disabled_color_ = 0xFFA7A6AA;
  std::uint32_t default_link_color_ = 0xFF0000FF;
  std::uint32_t default_link_hover_color_ = 0;
  Size client_size_;
  bool need_update_ = true;
  bool window_init_sent_ = false;
  Rect dirty_;
  CControlUI* focus_ = nullptr;
  bool focus_shown_ = false;
  CControlUI* hot_ = nullptr;
  CControlUI* capture_ = nullptr;
  CControlUI* overlay_ = nullptr;
  Point last_mouse_;
  Cursor cursor_ = Cursor::kArrow;
};

}  // namespace tellaro::kit
