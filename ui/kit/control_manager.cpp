/*
 * Per-window hub: it owns the root control tree and keeps pointers to the focused, hot, capturing
 * and overlay controls, which ReapControl clears when a control dies. It also keeps the name
 * table, listeners, default attribute lists and the dirty region. Changes only set need_update_.
 * UpdateLayout then lays the tree out to the client size before any paint, hit test or tab move.
 * MessageHandler turns window messages into control events, handling hover, focus, capture, tab
 * order and the default button on the way.
 */
#include "ui/kit/control_manager.h"

#include <cmath>
#include <numbers>

#include "ui/kit/attribute_values.h"
#include "ui/kit/button.h"
#include "ui/kit/keyboard_focus.h"
#include "ui/kit/layout_builder.h"
#include "ui/kit/list_owner.h"
#include "ui/kit/resources.h"
#include "ui/kit/window.h"

namespace tellaro::kit {

CControlManagerUI::CControlManagerUI() = default;

CControlManagerUI::~CControlManagerUI() {
  overlay_ = nullptr;
  // The tree is destroyed explicitly, while every member is still alive, because each control's
  // destructor calls ReapControl on this manager.
  root_.reset();
}

void CControlManagerUI::Init(CWindowWnd* window) {
  window_ = window;
  if (window_) {
    Rect client = window_->GetClientRect();
    // Starts from the window's current client size so the first layout has a size.
    SetClientSize({client.Width(), client.Height()});
  }
}

CControlUI* CControlManagerUI::BuildLayout(std::string_view file) {
  std::optional<std::string> xml = ReadResource(file);
  // Returns null when the resource cannot be read.
  if (!xml) return nullptr;
  return BuildLayoutFromString(*xml);
}

CControlUI* CControlManagerUI::BuildLayoutFromString(std::string_view xml) { return BuildControlTree(*this, xml); }

bool CControlManagerUI::AttachDialog(CControlUI* root) {
  if (!root) return false;
  // Cleared before the old root is destroyed, so nothing refers to controls of the old tree.
  overlay_ = nullptr;
  focus_ = hot_ = capture_ = nullptr;
  root_.reset(root);
  root_->SetManager(this, nullptr);
  // windowinit is sent again after the first layout of the new root.
  window_init_sent_ = false;
  NeedUpdate();
  return true;
}

void CControlManagerUI::AddNotifier(INotifyUI* listener) {
  // Null listeners and duplicates are ignored.
  if (listener && std::find(notifiers_.begin(), notifiers_.end(), listener) == notifiers_.end())
    notifiers_.push_back(listener);
}

void CControlManagerUI::RemoveNotifier(INotifyUI* listener) {
  notifiers_.erase(std::remove(notifiers_.begin(), notifiers_.end(), listener), notifiers_.end());
}

void CControlManagerUI::SendNotify(CControlUI* sender, std::string_view type, WPARAM wparam, LPARAM lparam) {
  TNotifyUI msg;
  msg.sType = std::string(type);
  msg.pSender = sender;
  msg.dwTimestamp = Now();
  msg.ptMouse = last_mouse_;
  msg.wParam = wparam;
  msg.lParam = lparam;
  // A listener may add or remove listeners while being notified.
  std::vector<INotifyUI*> listeners = notifiers_;
  for (INotifyUI* listener : listeners) {
    if (std::find(notifiers_.begin(), notifiers_.end(), listener) != notifiers_.end()) listener->Notify(msg);
  }
}

CControlUI* CControlManagerUI::FindControl(std::string_view name) const {
  auto it = names_.find(std::string(name));
  // The first control registered under a name.
  return it == names_.end() ? nullptr : it->second;
}

CControlUI* CControlManagerUI::FindControl(Point pt) {
  // Layout runs first so positions are current; an overlay is tried before the tree, so it wins
  // over whatever lies beneath it.
  UpdateLayout();
  if (overlay_ && overlay_->GetPos().Contains(pt)) return overlay_;
  return root_ ? root_->FindControlAt(pt) : nullptr;
}

void CControlManagerUI::SetWindowAttribute(std::string_view name, std::string_view value) {
  if (name == "size") init_size_ = ParseSize(value);
  else if (name == "sizebox") size_box_ = ParseRect(value);
  else if (name == "caption") caption_ = ParseRect(value);
  else if (name == "roundcorner") round_corner_ = ParseSize(value);
  else if (name == "mininfo") min_info_ = ParseSize(value);
  else if (name == "maxinfo") max_info_ = ParseSize(value);
  else if (name == "defaultfontcolor") default_text_color_ = ParseColor(value);
  else if (name == "disabledfontcolor") default_disabled_color_ = ParseColor(value);
  else if (name == "linkfontcolor") default_link_color_ = ParseColor(value);
  else if (name == "linkhoverfontcolor") default_link_hover_color_ = ParseColor(value);
}

void CControlManagerUI::AddDefaultAttributeList(std::string_view control_class, std::string_view list) {
  // Replaces any earlier list for that class.
  defaults_[std::string(control_class)] = std::string(list);
}

const std::string* CControlManagerUI::GetDefaultAttributeList(std::string_view control_class) const {
  auto it = defaults_.find(std::string(control_class));
  return it == defaults_.end() ? nullptr : &it->second;
}

void CControlManagerUI::SetFocus(CControlUI* control, bool by_keyboard) {
  // The old ring is repainted away before the new keyboard flag is set.
  if (focus_ && focus_shown_) Invalidate(focus_->GetPos());
  focus_shown_ = by_keyboard;
  // Refocusing the same control only refreshes its ring.
  if (control == focus_) {
    if (focus_ && focus_shown_) Invalidate(focus_->GetPos());
    return;
  }
  CControlUI* old = focus_;
  focus_ = nullptr;
  if (old) {
    TEventUI event;
    event.Type = UiEvent::kKillFocus;
    event.pSender = old;
    event.dwTimestamp = Now();
    old->DoEvent(event);
    SendNotify(old, "killfocus");
  }
  // Only a visible, enabled control of this window takes the focus; otherwise the focus stays
  // empty.
  if (control && control->GetManager() == this && control->IsVisible() && control->IsEnabled()) {
    focus_ = control;
    TEventUI event;
    event.Type = UiEvent::kSetFocus;
    event.pSender = control;
    event.dwTimestamp = Now();
    control->DoEvent(event);
    // The setfocus handler may move the focus elsewhere; the notification goes out only if it did
    // not.
    if (focus_ == control) {
      if (focus_shown_) Invalidate(control->GetPos());
      SendNotify(control, "setfocus");
    }
  }
}

bool CControlManagerUI::MoveFocus(bool backward) {
  UpdateLayout();
  CControlUI* next = NextInTabOrder(TabOrder(root_.get()), focus_, backward);
  // Returns false when the tree has no tab stop.
  if (!next) return false;
  SetFocus(next, true);
  return true;
}

bool CControlManagerUI::WantsKey(UINT key) const {
  if (key == VK_TAB) return true;
  if ((key == VK_SPACE || key == VK_RETURN) && IsFocusShown()) return true;
  // Enter is wanted when the focus is not a button and a default button exists for it, matching
  // what WM_KEYDOWN does.
  return key == VK_RETURN && !dynamic_cast<CButtonUI*>(focus_) && DefaultButtonFor(root_.get(), focus_) != nullptr;
}

void CControlManagerUI::SetOverlay(CControlUI* overlay) {
  // The old and new overlay areas are both repainted.
  if (overlay_) Invalidate(overlay_->GetPos());
  overlay_ = overlay;
  if (overlay_) Invalidate(overlay_->GetPos());
}

void CControlManagerUI::SetClientSize(Size size) {
  if (size == client_size_) return;
  client_size_ = size;
  NeedUpdate();
  Invalidate({0, 0, size.cx, size.cy});
}

void CControlManagerUI::NeedUpdate() {
  // Only the first request repaints the whole client; later ones are no-ops until UpdateLayout
  // clears the flag.
  if (need_update_) return;
  need_update_ = true;
  Invalidate({0, 0, client_size_.cx, client_size_.cy});
}

void CControlManagerUI::UpdateLayout() {
  if (!need_update_ || !root_) return;
  // The flag clears even when the size is zero, so an empty window lays out only after the next
  // NeedUpdate, which SetClientSize issues.
  need_update_ = false;
  if (client_size_.cx <= 0 || client_size_.cy <= 0) return;
  root_->SetPos({0, 0, client_size_.cx, client_size_.cy});
  // windowinit is sent once per attached root, after its first real layout.
  if (!window_init_sent_) {
    window_init_sent_ = true;
    SendNotify(root_.get(), "windowinit");
  }
}

void CControlManagerUI::Invalidate(const Rect& rc) {
  // Clipped to the client area and merged into one bounding dirty rectangle, then passed to the
  // native window.
  Rect r = rc.Intersect({0, 0, client_size_.cx, client_size_.cy});
  if (r.IsEmpty()) return;
  dirty_ = dirty_.Union(r);
  if (window_ && window_->GetHWND()) window_->GetHWND()->Invalidate(r);
}

Rect CControlManagerUI::TakeDirtyRect() {
  Rect r = dirty_;
  dirty_ = {};
  return r;
}

void CControlManagerUI::Paint(cairo_t* cr, const Rect& clip) {
  UpdateLayout();
  dirty_ = {};
  if (!root_) return;
  cairo_save(cr);
  // SOURCE replaces pixels, alpha included, so the clip area starts fully transparent.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cr, 0, 0, 0, 0);
  cairo_rectangle(cr, clip.left, clip.top, clip.Width(), clip.Height());
  cairo_fill(cr);
  cairo_restore(cr);
  cairo_save(cr);
  // The rounded window shape: nothing is painted outside it.
  const double w = client_size_.cx, h = client_size_.cy;
  const double rx = round_corner_.cx / 2.0, ry = round_corner_.cy / 2.0;
  // The rounded clip is used only when the window is wider and taller than two radii. For example,
  // roundcorner 10,10 gives radii of 5.
  if (rx > 0 && ry > 0 && w > 2 * rx && h > 2 * ry) {
    cairo_new_sub_path(cr);
    const double pi = std::numbers::pi;
    cairo_save(cr);
    cairo_translate(cr, w - rx, ry);
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0, 0, 1, -pi / 2, 0);
    cairo_restore(cr);
    cairo_save(cr);
    cairo_translate(cr, w - rx, h - ry);
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0, 0, 1, 0, pi / 2);
    cairo_restore(cr);
    cairo_save(cr);
    cairo_translate(cr, rx, h - ry);
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0, 0, 1, pi / 2, pi);
    cairo_restore(cr);
    cairo_save(cr);
    cairo_translate(cr, rx, ry);
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0, 0, 1, pi, 3 * pi / 2);
    cairo_restore(cr);
    cairo_close_path(cr);
    cairo_clip(cr);
  }
  cairo_rectangle(cr, clip.left, clip.top, clip.Width(), clip.Height());
  cairo_clip(cr);
  // Paint order is tree, focus ring, then overlay, so a drop list covers the ring.
  root_->DoPaint(cr, clip);
  if (IsFocusShown() && IsShown(focus_)) focus_->PaintFocusRing(cr);
  if (overlay_) overlay_->DoPaint(cr, clip);
  cairo_restore(cr);
}

cairo_surface_t* CControlManagerUI::RenderToSurface(int scale) {
  UpdateLayout();
  // Scale is clamped to 1..4. For example, a 300 by 200 client at scale 2 renders 600 by 400. The
  // surface is at least 1 by 1, and the caller owns it.
  scale = std::clamp(scale, 1, 4);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, client_size_.cx * scale),
                                                        std::max(1, client_size_.cy * scale));
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, scale, scale);
  Paint(cr, {0, 0, client_size_.cx, client_size_.cy});
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  return surface;
}

bool CControlManagerUI::RenderToPng(const std::string& path, int scale) {
  cairo_surface_t* surface = RenderToSurface(scale);
  // Returns false when cairo cannot write the file.
  bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return ok;
}

// Timestamps are 0 when no backend exists.
std::uint64_t CControlManagerUI::Now() const { return HasBackend() ? GetBackend().NowMs() : 0; }

void CControlManagerUI::RegisterName(CControlUI* control) {
  if (control->GetName().empty()) return;
  // The first control of a name wins, as lookups by name expect.
  names_.try_emplace(control->GetName(), control);
}

void CControlManagerUI::ReapControl(CControlUI* control) {
  if (focus_ == control) {
    focus_ = nullptr;
    focus_shown_ = false;
  }
  if (hot_ == control) hot_ = nullptr;
  if (capture_ == control) capture_ = nullptr;
  if (overlay_ == control) overlay_ = nullptr;
  // The name entry is removed only if it points at this control; then the tree is searched for
  // another control with the same name to take its place.
  if (!control->GetName().empty()) {
    auto it = names_.find(control->GetName());
    if (it != names_.end() && it->second == control) {
      names_.erase(it);
      // Another control of the same name may remain in the tree.
      if (root_ && root_.get() != control) {
        const std::string& name = control->GetName();
        CControlUI* other = root_->FindControl([&](CControlUI* c) { return c != control && c->GetName() == name; });
        if (other) names_.emplace(name, other);
      }
    }
  }
}

void CControlManagerUI::DispatchEvent(CControlUI* target, UiEvent type, Point pt, UINT key, LPARAM modifiers,
                                      int wheel) {
  // A null target is ignored.
  if (!target) return;
  TEventUI event;
  event.Type = type;
  event.pSender = target;
  event.ptMouse = pt;
  event.chKey = key;
  event.modifiers = modifiers;
  event.wheelDelta = wheel;
  event.dwTimestamp = Now();
  target->DoEvent(event);
}

void CControlManagerUI::SetHot(CControlUI* control, Point pt) {
  if (control == hot_) return;
  CControlUI* old = hot_;
  hot_ = control;
  // List rows between each control and the root are repainted so their hover look follows the
  // pointer.
  auto touch_rows = [this](CControlUI* c) {
    for (; c; c = c->GetParent())
      if (dynamic_cast<IListItemUI*>(c)) Invalidate(c->GetPos());
  };
  touch_rows(old);
  touch_rows(control);
  if (old) DispatchEvent(old, UiEvent::kMouseLeave, pt);
  // The leave handler may change hot_, so enter and the tooltip happen only while control is still
  // hot. The tooltip is cleared when nothing is hot.
  if (hot_ && hot_ == control) {
    DispatchEvent(control, UiEvent::kMouseEnter, pt);
    if (window_ && hot_ == control) window_->SetToolTip(control->GetToolTip());
  } else if (window_) {
    window_->SetToolTip({});
  }
}

void CControlManagerUI::UpdateCursor(CControlUI* control, Point pt) {
  // Disabled controls and empty space show the arrow; the window is updated only on a change.
  const Cursor cursor = control && control->IsEnabled() ? control->CursorAt(pt) : Cursor::kArrow;
  if (cursor == cursor_) return;
  cursor_ = cursor;
  if (window_ && window_->GetHWND()) window_->GetHWND()->SetCursor(cursor);
}

bool CControlManagerUI::MessageHandler(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result) {
  result = 0;
  switch (msg) {
    case WM_SIZE:
      // The low 16 bits of each coordinate are taken. The message is not consumed, so default
      // handling continues.
      if (wparam != SIZE_MINIMIZED) SetClientSize({GetXLParam(lparam) & 0xFFFF, GetYLParam(lparam) & 0xFFFF});
      return false;
    case WM_PAINT: {
      // Here wparam carries the cairo context and lparam an optional clip rectangle; without a
      // clip the whole client is painted.
      auto* cr = reinterpret_cast<cairo_t*>(wparam);
      const Rect* clip = reinterpret_cast<const Rect*>(lparam);
      if (cr) Paint(cr, clip ? *clip : Rect{0, 0, client_size_.cx, client_size_.cy});
      return true;
    }
    case WM_GETOBJECT:
      // The window's control tree, for its accessible.
      result = reinterpret_cast<LRESULT>(this);
      return true;
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
      if (info && min_info_.cx > 0) info->ptMinTrackSize.x = min_info_.cx;
      if (info && min_info_.cy > 0) info->ptMinTrackSize.y = min_info_.cy;
      if (info && max_info_.cx > 0) info->ptMaxTrackSize.x = max_info_.cx;
      if (info && max_info_.cy > 0) info->ptMaxTrackSize.y = max_info_.cy;
      return false;
    }
    case WM_MOUSEMOVE: {
      Point pt{GetXLParam(lparam), GetYLParam(lparam)};
      last_mouse_ = pt;
      // While a control captures the mouse it gets every move, and hover tracking pauses.
      if (capture_) {
        DispatchEvent(capture_, UiEvent::kMouseMove, pt);
        return true;
      }
      CControlUI* control = FindControl(pt);
      SetHot(control, pt);
      if (control && control == hot_) DispatchEvent(control, UiEvent::kMouseMove, pt);
      UpdateCursor(hot_, pt);
      return true;
    }
    case WM_MOUSELEAVE:
      if (!capture_) {
        SetHot(nullptr, last_mouse_);
        UpdateCursor(nullptr, last_mouse_);
      }
      return false;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      Point pt{GetXLParam(lparam), GetYLParam(lparam)};
      last_mouse_ = pt;
      // A click outside an open overlay only closes it.
      if (overlay_ && !overlay_->GetPos().Contains(pt)) {
        // A click beside a drop list closes it and goes no further.
        SetOverlay(nullptr);
        return true;
      }
      CControlUI* control = FindControl(pt);
      if (!control || !control->IsEnabled()) return true;
      if (control != overlay_) {
        control->SetFocus();
        // The focus notification may have removed or hidden the control.
        if (FindControl(pt) != control) return true;
      }
      // Capture routes later moves and the button-up to this control, even outside it.
      capture_ = control;
      DispatchEvent(control, msg == WM_LBUTTONDOWN ? UiEvent::kButtonDown : UiEvent::kDblClick, pt);
      return true;
    }
    case WM_LBUTTONUP: {
      Point pt{GetXLParam(lparam), GetYLParam(lparam)};
      last_mouse_ = pt;
      CControlUI* control = capture_;
      // Capture is released before the event, so the handler sees no capture.
      capture_ = nullptr;
      if (control) DispatchEvent(control, UiEvent::kButtonUp, pt);
      return true;
    }
    case WM_RBUTTONDOWN: {
      Point pt{GetXLParam(lparam), GetYLParam(lparam)};
      if (CControlUI* control = FindControl(pt)) DispatchEvent(control, UiEvent::kContextMenu, pt);
      return false;
    }
    case WM_MOUSEWHEEL: {
      Point pt{GetXLParam(lparam), GetYLParam(lparam)};
      if (CControlUI* control = FindControl(pt))
        DispatchEvent(control, UiEvent::kScrollWheel, pt, 0, 0, static_cast<std::int16_t>(HiWord(wparam)));
      return true;
    }
    case WM_KEYDOWN: {
      const LPARAM modifiers = KeyModifiers(lparam);
      // Tab moves focus unless Ctrl or Alt is held; Shift reverses the direction.
      if (wparam == VK_TAB && !(modifiers & (KEYMOD_CONTROL | KEYMOD_ALT))) {
        MoveFocus((modifiers & KEYMOD_SHIFT) != 0);
        return true;
      }
      // A focused button takes Enter itself; anywhere else Enter presses the panel's default button.
      if (wparam == VK_RETURN && !dynamic_cast<CButtonUI*>(focus_)) {
        if (CButtonUI* button = DefaultButtonFor(root_.get(), focus_)) {
          button->Activate();
          return true;
        }
      }
      if (focus_) {
        DispatchEvent(focus_, UiEvent::kKeyDown, last_mouse_, static_cast<UINT>(wparam), modifiers);
        return true;
      }
      return false;
    }
    case WM_CHAR:
      if (focus_) {
        DispatchEvent(focus_, UiEvent::kChar, last_mouse_, static_cast<UINT>(wparam), 0);
        return true;
      }
      return false;
    default:
      return false;
  }
}

}  // namespace tellaro::kit
