/*
 * Base of every control: it keeps geometry, layout hints, appearance and the texts, and talks to
 * the window's manager for repaints, relayout, name lookup, focus and notifications. Setters store
 * the value and then call Invalidate or NeedParentUpdate; both do nothing until SetManager gives
 * the control a manager. DoPaint draws the background colour, background image, status image, text
 * and border, in that order, with subclasses overriding the steps. DoEvent drops hover and focus
 * events and passes any other event to the parent, so events bubble up the tree.
 */
#include "ui/kit/control.h"

#include <atomic>
#include <numbers>

#include "ui/kit/attribute_values.h"
#include "ui/kit/control_manager.h"
#include "ui/kit/image_attr.h"
#include "ui/kit/text_painter.h"

namespace tellaro::kit {

namespace {
// Starts at 1, so no control ever has serial 0. The counter is atomic, so controls built on
// different threads still get distinct values.
std::atomic<std::uint64_t> next_serial{1};
}  // namespace

CControlUI::CControlUI() : serial_(next_serial++) {}

CControlUI::~CControlUI() {
  // Lets the manager drop every reference it holds to this control, such as focus, hot, capture,
  // overlay and the name entry.
  if (manager_) manager_->ReapControl(this);
}

std::string_view CControlUI::GetClass() const { return "ControlUI"; }

void CControlUI::SetName(std::string_view name) {
  if (name_ == name) return;
  name_ = std::string(name);
  // Registered only while attached; an unattached control is registered by SetManager when it
  // joins a window.
  if (manager_) manager_->RegisterName(this);
}

void CControlUI::SetManager(CControlManagerUI* manager, CControlUI* parent) {
  manager_ = manager;
  parent_ = parent;
  // Attaching is the point where a name set earlier becomes findable through the manager.
  if (manager_ && !name_.empty()) manager_->RegisterName(this);
}

void CControlUI::SetText(std::string_view text) {
  if (text_ == text) return;
  text_ = std::string(text);
  Invalidate();
}

void CControlUI::SetPos(const Rect& rc) {
  Rect r = rc;
  // An inverted rectangle collapses to zero size; for example, {10,10,5,20} becomes {10,10,10,20}.
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  if (r == pos_) return;
  Rect old = pos_;
  pos_ = r;
  if (manager_) {
    // Both the old and the new area are repainted, so the spot the control left is cleared.
    manager_->Invalidate(old);
    manager_->Invalidate(pos_);
  }
}

void CControlUI::SetFixedWidth(int cx) {
  // Negative values are ignored; 0 means no fixed width, so the control shares the remaining
  // space.
  if (cx < 0 || fixed_.cx == cx) return;
  fixed_.cx = cx;
  NeedParentUpdate();
}

void CControlUI::SetFixedHeight(int cy) {
  if (cy < 0 || fixed_.cy == cy) return;
  fixed_.cy = cy;
  NeedParentUpdate();
}

void CControlUI::SetMinWidth(int cx) {
  // Negative limits are ignored.
  if (cx < 0) return;
  min_.cx = cx;
  NeedParentUpdate();
}

void CControlUI::SetMaxWidth(int cx) {
  if (cx < 0) return;
  max_.cx = cx;
  NeedParentUpdate();
}

void CControlUI::SetMinHeight(int cy) {
  if (cy < 0) return;
  min_.cy = cy;
  NeedParentUpdate();
}

void CControlUI::SetMaxHeight(int cy) {
  if (cy < 0) return;
  max_.cy = cy;
  NeedParentUpdate();
}

void CControlUI::SetPadding(const Rect& padding) {
  padding_ = padding;
  NeedParentUpdate();
}

void CControlUI::SetFloat(bool on) {
  float_ = on;
  NeedParentUpdate();
}

// The base control ignores the available space and reports its fixed size, which is {0,0} unless
// width, height, size or pos set it.
Size CControlUI::EstimateSize(Size) { return fixed_; }

void CControlUI::SetVisible(bool visible) {
  if (visible_ == visible) return;
  // Invalidate does nothing while the control is hidden, so the call before the flip repaints it
  // when hiding and the call after repaints it when showing.
  Invalidate();
  visible_ = visible;
  // Hiding this control or any ancestor of the focused control takes the focus away.
  if (!visible_ && manager_ && manager_->GetFocus() && IsAncestorOf(manager_->GetFocus())) manager_->SetFocus(nullptr);
  NeedParentUpdate();
  Invalidate();
}

void CControlUI::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  Invalidate();
}

bool CControlUI::IsFocused() const { return manager_ && manager_->GetFocus() == this; }

void CControlUI::SetFocus() {
  if (manager_) manager_->SetFocus(this);
}

void CControlUI::SetBkColor(std::uint32_t argb) {
  if (bk_color_ == argb) return;
  bk_color_ = argb;
  Invalidate();
}

void CControlUI::SetBorderColor(std::uint32_t argb) {
  border_color_ = argb;
  Invalidate();
}

void CControlUI::SetBorderSize(int size) {
  border_size_ = std::max(0, size);
  Invalidate();
}

void CControlUI::SetBkImage(std::string_view image) {
  if (bk_image_ == image) return;
  bk_image_ = std::string(image);
  Invalidate();
}

void CControlUI::SetAttribute(std::string_view name, std::string_view value) {
  if (name == "name") SetName(value);
  else if (name == "text") SetText(value);
  else if (name == "tooltip") SetToolTip(value);
  else if (name == "userdata") SetUserData(value);
  else if (name == "pos") {
    Rect r = ParseRect(value);
    // pos sets both the float position and the fixed size. For example, left 10, top 10, right
    // 110, bottom 40 gives a fixed size of 100 by 30, and a negative width or height becomes 0.
    float_pos_ = r;
    fixed_ = {std::max(0, r.Width()), std::max(0, r.Height())};
    NeedParentUpdate();
  } else if (name == "width") SetFixedWidth(ParseInt(value));
  else if (name == "height") SetFixedHeight(ParseInt(value));
  else if (name == "size") {
    Size s = ParseSize(value);
    SetFixedWidth(s.cx);
    SetFixedHeight(s.cy);
  } else if (name == "minwidth") SetMinWidth(ParseInt(value));
  else if (name == "maxwidth") SetMaxWidth(ParseInt(value));
  else if (name == "minheight") SetMinHeight(ParseInt(value));
  else if (name == "maxheight") SetMaxHeight(ParseInt(value));
  else if (name == "padding") SetPadding(ParseRect(value));
  else if (name == "float") SetFloat(ParseBool(value));
  else if (name == "visible") SetVisible(ParseBool(value));
  else if (name == "enabled") SetEnabled(ParseBool(value));
  else if (name == "mouse") SetMouseEnabled(ParseBool(value));
  else if (name == "bkcolor") SetBkColor(ParseColor(value));
  else if (name == "bordercolor") SetBorderColor(ParseColor(value));
  else if (name == "focusbordercolor") focus_border_color_ = ParseColor(value);
  else if (name == "bordersize") SetBorderSize(ParseInt(value));
  else if (name == "borderround") border_round_ = ParseSize(value);
  else if (name == "bkimage") SetBkImage(value);
  else if (name == "accname") accessible_name_ = std::string(value);
  else if (name == "accrole") page_tab_list_ = value == "pagetablist";
}

CControlUI* CControlUI::ApplyAttributeList(std::string_view list) {
  // Pairs are applied in order, so a later repeat of a name overrides an earlier one. The function
  // returns this so calls can be chained.
  for (auto& [name, value] : ParseAttributeList(list)) SetAttribute(name, value);
  return this;
}

void CControlUI::Invalidate() {
  // Hidden or unattached controls never mark anything dirty.
  if (manager_ && visible_) manager_->Invalidate(pos_);
}

void CControlUI::NeedParentUpdate() {
  // Both functions ask the manager for a relayout of the whole window from the root.
  if (manager_) manager_->NeedUpdate();
}

void CControlUI::NeedUpdate() {
  if (manager_) manager_->NeedUpdate();
}

void CControlUI::DoPaint(cairo_t* cr, const Rect& dirty) {
  if (!pos_.Intersects(dirty)) return;
  PaintBkColor(cr);
  PaintBkImage(cr);
  PaintStatusImage(cr);
  PaintText(cr);
  PaintBorder(cr);
}

namespace {

void RoundedRectPath(cairo_t* cr, double x, double y, double w, double h, double rx, double ry) {
  // Draws a plain rectangle when either radius is zero.
  if (rx <= 0 || ry <= 0) {
    cairo_rectangle(cr, x, y, w, h);
    return;
  }
  // Each radius is capped at half the size. For example, w 100 and h 40 with radii 10 and 30 cap
  // ry at 20.
  rx = std::min(rx, w / 2);
  ry = std::min(ry, h / 2);
  cairo_save(cr);
  cairo_new_sub_path(cr);
  cairo_translate(cr, x, y);
  // Scaling by the radii lets unit-circle arcs draw elliptical corners; W and H are the size in
  // radius units. restore undoes the transform but keeps the path.
  cairo_scale(cr, rx, ry);
  const double W = w / rx, H = h / ry;
  cairo_arc(cr, W - 1, 1, 1, -std::numbers::pi / 2, 0);
  cairo_arc(cr, W - 1, H - 1, 1, 0, std::numbers::pi / 2);
  cairo_arc(cr, 1, H - 1, 1, std::numbers::pi / 2, std::numbers::pi);
  cairo_arc(cr, 1, 1, 1, std::numbers::pi, 3 * std::numbers::pi / 2);
  cairo_close_path(cr);
  cairo_restore(cr);
}

}  // namespace

void CControlUI::PaintBkColor(cairo_t* cr) {
  // A colour whose top (alpha) byte is zero is not painted.
  if ((bk_color_ >> 24) == 0) return;
  SetSourceColor(cr, bk_color_);
  // borderround holds corner diameters, so they are halved to radii.
  RoundedRectPath(cr, pos_.left, pos_.top, pos_.Width(), pos_.Height(), border_round_.cx / 2.0,
                  border_round_.cy / 2.0);
  cairo_fill(cr);
}

void CControlUI::PaintBkImage(cairo_t* cr) { DrawImage(cr, bk_image_); }

void CControlUI::PaintStatusImage(cairo_t*) {}

void CControlUI::PaintText(cairo_t*) {}

void CControlUI::PaintBorder(cairo_t* cr) {
  // The focus colour replaces the border colour only while the control is focused and the focus
  // colour is non-zero.
  std::uint32_t color = (IsFocused() && focus_border_color_) ? focus_border_color_ : border_color_;
  if (border_size_ <= 0 || (color >> 24) == 0) return;
  SetSourceColor(cr, color);
  cairo_set_line_width(cr, border_size_);
  const double half = border_size_ / 2.0;
  // The stroke is centred half a line width inside, so the whole line stays within pos_. For
  // example, size 2 on 0..100 strokes along 1..99.
  RoundedRectPath(cr, pos_.left + half, pos_.top + half, pos_.Width() - border_size_, pos_.Height() - border_size_,
                  border_round_.cx / 2.0, border_round_.cy / 2.0);
  cairo_stroke(cr);
}

void CControlUI::PaintFocusRing(cairo_t* cr) {
  // Controls under 6 pixels in either direction get no ring.
  if (!manager_ || pos_.Width() < 6 || pos_.Height() < 6) return;
  const std::uint32_t color = focus_border_color_ ? focus_border_color_ : manager_->GetDefaultTextColor();
  cairo_save(cr);
  SetSourceColor(cr, color);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_line_width(cr, 1);
  const double dash = 1;
  cairo_set_dash(cr, &dash, 1, 0);
  // Inside the control, clear of rounded corners and its own border.
  cairo_rectangle(cr, pos_.left + 2.5, pos_.top + 2.5, pos_.Width() - 5, pos_.Height() - 5);
  cairo_stroke(cr);
  cairo_restore(cr);
}

bool CControlUI::DrawImage(cairo_t* cr, std::string_view image) { return DrawImage(cr, image, pos_); }

bool CControlUI::DrawImage(cairo_t* cr, std::string_view image, const Rect& area) {
  // Returns false when the control is unattached or the reference is empty.
  if (!manager_ || image.empty()) return false;
  return kit::DrawImage(cr, manager_->Images(), area, image);
}

void CControlUI::DoEvent(TEventUI& event) {
  switch (event.Type) {
    // Hover, focus and move events stop here; any other event bubbles to the parent.
    case UiEvent::kMouseEnter:
    case UiEvent::kMouseLeave:
    case UiEvent::kSetFocus:
    case UiEvent::kKillFocus:
    case UiEvent::kMouseMove:
      return;
    default:
      if (parent_) parent_->DoEvent(event);
  }
}

Cursor CControlUI::CursorAt(Point) const { return Cursor::kArrow; }

// The base control performs no action; it only reports whether it is visible and enabled.
bool CControlUI::Activate() { return visible_ && enabled_; }

CControlUI* CControlUI::FindControlAt(Point pt) {
  // Controls with the mouse flag off are transparent to hit tests.
  if (!visible_ || !mouse_enabled_ || !pos_.Contains(pt)) return nullptr;
  return this;
}

CControlUI* CControlUI::FindControl(const std::function<bool(CControlUI*)>& visit) {
  // A leaf control visits only itself.
  return visit(this) ? this : nullptr;
}

bool CControlUI::IsAncestorOf(const CControlUI* other) const {
  // Walks up the parent chain starting at other, so a control counts as its own ancestor.
  for (const CControlUI* c = other; c; c = c->parent_)
    if (c == this) return true;
  return false;
}

void CControlUI::Notify(std::string_view type, std::uintptr_t wparam, std::intptr_t lparam) {
  // Dropped silently while the control is unattached.
  if (manager_) manager_->SendNotify(this, type, wparam, lparam);
}

}  // namespace tellaro::kit
