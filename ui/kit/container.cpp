/*
 * Holds a list of child controls that it owns and deletes, and lays each visible one out inside
 * its inset area. Attaching to a manager passes the manager on to every item. SetPos places items,
 * and painting and hit tests then visit the index range that SetPos records. When scroll_range_ is
 * positive and the vertical bar is enabled, DoEvent turns wheel turns, clicks on the bar's track
 * and thumb drags into SetScrollPos calls. Any event it does not use goes to the base class, which
 * passes it to the parent.
 */
#include "ui/kit/container.h"

#include <algorithm>

#include "ui/kit/attribute_values.h"
#include "ui/kit/control_manager.h"
#include "ui/kit/text_painter.h"

namespace tellaro::kit {
namespace {

// Each wheel event moves the content by this many pixels; only the sign of the wheel delta counts,
// not its size.
constexpr int kWheelStep = 60;

}  // namespace

CContainerUI::CContainerUI() = default;

CContainerUI::~CContainerUI() {
  // Items go first, while this container can still tell the manager; each
  // leaves the tree before it dies, so the tree never holds a dead item.
  while (!items_.empty()) {
    // Each item is popped before it is deleted, so if its destructor triggers a tree walk (the
    // manager's name lookup), that walk cannot reach it.
    CControlUI* item = items_.back();
    items_.pop_back();
    delete item;
  }
}

std::string_view CContainerUI::GetClass() const { return "ContainerUI"; }

void CContainerUI::SetManager(CControlManagerUI* manager, CControlUI* parent) {
  // The base call runs first so that manager_ is set before the scroll style reads the window
  // defaults and before the items attach with this container as their parent.
  CControlUI::SetManager(manager, parent);
  UpdateScrollBarStyle();
  for (CControlUI* item : items_) item->SetManager(manager, this);
}

void CContainerUI::UpdateScrollBarStyle() {
  if (!vscroll_) return;
  // The style is rebuilt from empty so nothing from an earlier manager or style string stays;
  // window defaults are applied first and the container's own string after them.
  scroll_style_ = {};
  if (manager_) {
    if (const std::string* defaults = manager_->GetDefaultAttributeList("VScrollBar")) scroll_style_.Apply(*defaults);
  }
  scroll_style_.Apply(own_scroll_style_);
  NeedUpdate();
}

CControlUI* CContainerUI::GetItemAt(int index) const {
  // Uses ItemCount rather than GetCount, so subclasses that redirect the public count still index
  // this container's own vector.
  if (index < 0 || index >= ItemCount()) return nullptr;
  return items_[static_cast<std::size_t>(index)];
}

int CContainerUI::GetItemIndex(const CControlUI* control) const {
  // Linear search that returns the first match; -1 means the control is not an item here.
  auto it = std::find(items_.begin(), items_.end(), control);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

bool CContainerUI::Add(CControlUI* control) { return AddAt(control, ItemCount()); }

bool CContainerUI::AddAt(CControlUI* control, int index) {
  // The index may equal the count, which appends. A null control or an index out of range is
  // refused and the container does not take ownership of it.
  if (!control || index < 0 || index > ItemCount()) return false;
  // There is no duplicate check, so the same pointer added twice would later be deleted twice.
  items_.insert(items_.begin() + index, control);
  control->SetManager(manager_, this);
  NeedUpdate();
  return true;
}

// An unknown control maps to -1, which RemoveAt refuses, so that control is not deleted.
bool CContainerUI::Remove(CControlUI* control) { return RemoveAt(GetItemIndex(control)); }

bool CContainerUI::RemoveAt(int index) {
  if (index < 0 || index >= ItemCount()) return false;
  CControlUI* item = items_[static_cast<std::size_t>(index)];
  // The item is erased before it is deleted, so the vector never holds a dead pointer while the
  // item's destructor calls back into the manager. Invalidate repaints the whole container area
  // the item covered.
  items_.erase(items_.begin() + index);
  Invalidate();
  delete item;
  NeedUpdate();
  return true;
}

void CContainerUI::RemoveAll() {
  std::vector<CControlUI*> items;
  // Swapping first leaves items_ empty while the old items are destroyed, so any tree walk their
  // destructors start sees none of them.
  items.swap(items_);
  while (!items.empty()) {
    CControlUI* item = items.back();
    items.pop_back();
    delete item;
  }
  // The scroll offset and visible range are reset because they indexed items that are now gone.
  scroll_y_ = 0;
  view_begin_ = view_end_ = 0;
  Invalidate();
  NeedUpdate();
}

void CContainerUI::SetInset(const Rect& inset) {
  inset_ = inset;
  NeedUpdate();
}

void CContainerUI::SetChildPadding(int padding) {
  child_padding_ = padding;
  NeedUpdate();
}

// The horizontal flag is ignored; only vertical scrolling exists.
void CContainerUI::EnableScrollBar(bool vertical, bool) {
  vscroll_ = vertical;
  UpdateScrollBarStyle();
  NeedUpdate();
}

void CContainerUI::SetScrollPos(int y) {
  // Clamped to 0..scroll_range_. For example, with a range of 300, -60 becomes 0 and 500 becomes
  // 300. An unchanged position returns without a repaint.
  y = std::clamp(y, 0, scroll_range_);
  if (y == scroll_y_) return;
  scroll_y_ = y;
  NeedUpdate();
  Invalidate();
}

void CContainerUI::SetAttribute(std::string_view name, std::string_view value) {
  if (name == "inset") {
    SetInset(ParseRect(value));
  } else if (name == "childpadding") {
    SetChildPadding(ParseInt(value));
  } else if (name == "vscrollbar") {
    EnableScrollBar(ParseBool(value));
  } else if (name == "vscrollbarstyle") {
    // The raw string is kept so UpdateScrollBarStyle can lay it over the window defaults again
    // after a manager change.
    own_scroll_style_ = value;
    UpdateScrollBarStyle();
  } else if (name == "hscrollbar" || name == "hscrollbarstyle") {
    // Content never scrolls sideways: items take the view's width.
  } else {
    CControlUI::SetAttribute(name, value);
  }
}

Rect CContainerUI::ContentRect() const {
  Rect rc = pos_.Deflate(inset_);
  // The bar's width is taken only while the bar is shown, and the right edge never passes the
  // left. For example, pos 0..200 with an inset of 10 on each side gives 10..190, and a bar 12
  // wide brings the right edge to 178.
  if (vscroll_ && scroll_range_ > 0) rc.right = std::max(rc.left, rc.right - scroll_style_.width);
  return rc;
}

void CContainerUI::PlaceFloat(CControlUI* item) {
  const Rect& f = item->GetFloatPos();
  // A float pos of 5,5,55,25 inside a container at (100,40) becomes 105,45,155,65.
  item->SetPos(f.Offset(pos_.left, pos_.top));
}

void CContainerUI::SetVisibleRange(int begin, int end) {
  view_begin_ = begin;
  view_end_ = end;
}

void CContainerUI::SetPos(const Rect& rc) {
  CControlUI::SetPos(rc);
  // Reset before ContentRect, so this layout reserves no bar width.
  scroll_range_ = 0;
  Rect inner = ContentRect();
  for (CControlUI* item : items_) {
    if (!item->IsVisible()) continue;
    if (item->IsFloat()) {
      PlaceFloat(item);
      continue;
    }
    // Every flowing item starts from the same inner rectangle less its own padding, so items
    // overlap, anchored at the top-left corner.
    Rect r = inner.Deflate(item->GetPadding());
    Size want = item->EstimateSize({r.Width(), r.Height()});
    if (want.cx > 0) r.right = r.left + want.cx;
    if (want.cy > 0) r.bottom = r.top + want.cy;
    // Example: inner 10,10,190,110 with an estimate of {50,0} gives a right edge of 60. A minwidth
    // of 80 then widens it to 90, while the height keeps the full 100.
    r.right = r.left + std::clamp(r.Width(), item->GetMinWidth(), item->GetMaxWidth());
    r.bottom = r.top + std::clamp(r.Height(), item->GetMinHeight(), item->GetMaxHeight());
    item->SetPos(r);
  }
  SetVisibleRange(0, ItemCount());
}

Rect CContainerUI::ScrollBarRect() const {
  Rect inner = pos_.Deflate(inset_);
  // A full-height strip of the style's width along the right edge of the inset area.
  return {inner.right - scroll_style_.width, inner.top, inner.right, inner.bottom};
}

Rect CContainerUI::ThumbRect() const { return ScrollThumbRect(ScrollBarRect(), scroll_range_, scroll_y_); }

void CContainerUI::PaintScrollBar(cairo_t* cr) {
  if (!vscroll_ || scroll_range_ <= 0) return;
  kit::PaintScrollBar(cr, *this, scroll_style_, ScrollBarRect(), scroll_range_, scroll_y_, thumb_hot_, thumb_drag_);
}

void CContainerUI::DoPaint(cairo_t* cr, const Rect& dirty) {
  if (!pos_.Intersects(dirty)) return;
  CControlUI::DoPaint(cr, dirty);
  cairo_save(cr);
  // Items are clipped to the part of this container that needs repainting, so they cannot draw
  // outside it.
  Rect clip = pos_.Intersect(dirty);
  cairo_rectangle(cr, clip.left, clip.top, clip.Width(), clip.Height());
  cairo_clip(cr);
  // The range is clamped against the current count because RemoveAt does not shrink view_end_.
  const int end = std::min(view_end_, ItemCount());
  for (int i = std::max(0, view_begin_); i < end; ++i) {
    CControlUI* item = items_[static_cast<std::size_t>(i)];
    if (item->IsVisible()) item->DoPaint(cr, clip);
  }
  cairo_restore(cr);
  // Painted after the items, so the bar stays on top of them.
  PaintScrollBar(cr);
}

void CContainerUI::DoEvent(TEventUI& event) {
  if (vscroll_ && scroll_range_ > 0) {
    switch (event.Type) {
      case UiEvent::kScrollWheel:
        // A positive delta moves the content up 60 pixels; a zero or negative delta moves it down
        // 60.
        SetScrollPos(scroll_y_ - (event.wheelDelta > 0 ? kWheelStep : -kWheelStep));
        return;
      case UiEvent::kButtonDown:
        // Only a hit on this container itself counts; FindControlAt returns the container for
        // points over the bar.
        if (event.pSender == this && ScrollBarRect().Contains(event.ptMouse)) {
          Rect thumb = ThumbRect();
          if (!thumb.Contains(event.ptMouse)) {
            const int page = ContentRect().Height();
            // A click on the track beside the thumb pages by the content height toward the click.
            // A drag then starts from the new position.
            SetScrollPos(scroll_y_ + (event.ptMouse.y < thumb.top ? -page : page));
          }
          thumb_drag_ = true;
          Invalidate();
          drag_start_y_ = event.ptMouse.y;
          drag_start_pos_ = scroll_y_;
          return;
        }
        break;
      case UiEvent::kMouseMove:
        if (thumb_drag_) {
          Rect bar = ScrollBarRect();
          // Pixels of mouse travel are mapped to scroll units. For example, a bar 200 high with a
          // thumb of 50 leaves 150 free; with a range of 600, a 30-pixel drag scrolls 30*600/150 =
          // 120. The product is computed in 64 bits.
          const int free = bar.Height() - ThumbRect().Height();
          if (free > 0)
            SetScrollPos(drag_start_pos_ + static_cast<int>(static_cast<long long>(event.ptMouse.y - drag_start_y_) *
                                                            scroll_range_ / free));
          return;
        }
        if (event.pSender == this) SetThumbHot(ThumbRect().Contains(event.ptMouse));
        break;
      case UiEvent::kMouseLeave:
        if (event.pSender == this) SetThumbHot(false);
        break;
      case UiEvent::kButtonUp:
        if (thumb_drag_) {
          thumb_drag_ = false;
          // Ending the drag recomputes the hover state, since the pointer may have left the thumb.
          SetThumbHot(ThumbRect().Contains(event.ptMouse));
          Invalidate();
          return;
        }
        break;
      default:
        break;
    }
  }
  CControlUI::DoEvent(event);
}

void CContainerUI::SetThumbHot(bool hot) {
  // Repaints only when the hover state actually changes.
  if (hot == thumb_hot_) return;
  thumb_hot_ = hot;
  Invalidate();
}

CControlUI* CContainerUI::FindControlAt(Point pt) {
  if (!visible_ || !pos_.Contains(pt)) return nullptr;
  // The bar area belongs to the container even when its mouse flag is off.
  if (vscroll_ && scroll_range_ > 0 && ScrollBarRect().Contains(pt)) return this;
  const int end = std::min(view_end_, ItemCount());
  // Items are tried from last to first, the reverse of paint order, so the item drawn on top wins.
  for (int i = end - 1; i >= std::max(0, view_begin_); --i) {
    if (CControlUI* hit = items_[static_cast<std::size_t>(i)]->FindControlAt(pt)) return hit;
  }
  return mouse_enabled_ ? this : nullptr;
}

CControlUI* CContainerUI::FindControl(const std::function<bool(CControlUI*)>& visit) {
  // Pre-order and depth-first. It visits every item, hidden ones and ones outside the visible
  // range included.
  if (visit(this)) return this;
  for (CControlUI* item : items_)
    if (CControlUI* hit = item->FindControl(visit)) return hit;
  return nullptr;
}

}  // namespace tellaro::kit
