/*
 * Implements a list as a vertical layout with a header followed by a body. The body's rows can be
 * supplied lazily: AddRows stores a builder and leaves null slots in items_. A parallel sources_
 * vector holds each slot's builder index, or -1 once built or added directly. Rows are built only
 * when GetItemAt needs them, which includes SetPos placing rows that reach the view. Heights of
 * unbuilt rows come from one known value. CListUI passes item calls to the body, so item indices
 * count rows only, and it keeps current_ as the selected index in step with inserts and removals.
 */
#include "ui/kit/list.h"

#include <algorithm>

#include "ui/kit/attribute_values.h"
#include "ui/kit/control_manager.h"

namespace tellaro::kit {

// Header cells centre their text on one line.
CListHeaderItemUI::CListHeaderItemUI() { text_style_ = kTextCenter | kTextVCenter | kTextSingleLine; }

std::string_view CListHeaderItemUI::GetClass() const { return "ListHeaderItemUI"; }

// Presses and double clicks only mark the cell pushed. "headerclick" is sent on release, and only
// when the release is inside the cell and the cell is enabled.
void CListHeaderItemUI::DoEvent(TEventUI& event) {
  switch (event.Type) {
    case UiEvent::kButtonDown:
    case UiEvent::kDblClick:
      pushed_ = true;
      Invalidate();
      return;
    case UiEvent::kButtonUp:
      if (pushed_) {
        pushed_ = false;
        Invalidate();
        if (pos_.Contains(event.ptMouse) && enabled_) Notify("headerclick");
      }
      return;
    case UiEvent::kMouseEnter:
    case UiEvent::kMouseLeave:
      hot_ = event.Type == UiEvent::kMouseEnter;
      Invalidate();
      return;
    default:
      CLabelUI::DoEvent(event);
  }
}

void CListHeaderItemUI::SetAttribute(std::string_view name, std::string_view value) {
  if (name == "normalimage") normal_image_ = std::string(value);
  else if (name == "hotimage") hot_image_ = std::string(value);
  else if (name == "pushedimage") pushed_image_ = std::string(value);
  else if (name == "sepimage") sep_image_ = std::string(value);
  else if (name == "sepwidth") sep_width_ = ParseInt(value);
  else if (name == "dragable") return;
  else CLabelUI::SetAttribute(name, value);
}

void CListHeaderItemUI::PaintStatusImage(cairo_t* cr) {
  // The pushed image is tried first, then the hot one; the normal image is drawn when neither
  // applies or the chosen image is missing.
  bool drawn = (pushed_ && DrawImage(cr, pushed_image_)) || (hot_ && DrawImage(cr, hot_image_));
  if (!drawn) DrawImage(cr, normal_image_);
  // The separator is a strip of sep_width_ along the cell's right edge.
  if (sep_width_ > 0) DrawImage(cr, sep_image_, {pos_.right - sep_width_, pos_.top, pos_.right, pos_.bottom});
}

std::string_view CListHeaderUI::GetClass() const { return "ListHeaderUI"; }

Size CListHeaderUI::EstimateSize(Size) {
  Size s = fixed_;
  // A header with no fixed height is 24 tall.
  if (s.cy == 0) s.cy = 24;
  return s;
}

// Each call numbers its new rows from 0 for its own builder; e.g. 3 rows after 2 added items give
// sources_ [-1, -1, 0, 1, 2].
void CListBodyUI::AddRows(int count, int height, RowBuilder build) {
  if (count <= 0) return;
  // One builder serves the unbuilt rows: a new set of rows replaces the old.
  if (unbuilt_ > 0) {
    // The rows still unbuilt are built with the old builder first, because it is replaced below.
    for (int i = 0; i < ItemCount(); ++i) {
      if (sources_[static_cast<std::size_t>(i)] >= 0) Build(i);
    }
  }
  build_ = std::move(build);
  unbuilt_height_ = height;
  for (int source = 0; source < count; ++source) {
    items_.push_back(nullptr);
    sources_.push_back(source);
  }
  unbuilt_ += count;
  NeedUpdate();
}

CControlUI* CListBodyUI::Build(int index) {
  int& source = sources_[static_cast<std::size_t>(index)];
  // A builder returning null leaves the slot unbuilt, so a later call tries again.
  CControlUI* row = build_(source);
  if (!row) return nullptr;
  // Marking the source -1 records the row as built; when no unbuilt rows are left, the builder and
  // whatever it captures are released.
  source = -1;
  if (--unbuilt_ == 0) build_ = nullptr;
  items_[static_cast<std::size_t>(index)] = row;
  // A new row gets the list as owner and the body as parent, the same as rows added directly.
  if (auto* item = dynamic_cast<IListItemUI*>(row)) item->SetOwner(owner_);
  row->SetManager(manager_, this);
  return row;
}

CControlUI* CListBodyUI::GetItemAt(int index) const {
  if (index < 0 || index >= ItemCount()) return nullptr;
  // A built row is returned as is; a null slot is built here.
  if (CControlUI* item = items_[static_cast<std::size_t>(index)]) return item;
  // Building a row on first use changes nothing the list shows or holds.
  return const_cast<CListBodyUI*>(this)->Build(index);
}

int CListBodyUI::GetItemIndex(const CControlUI* control) const {
  // A null control gives -1 without a search, since unbuilt slots in items_ also hold null.
  return control ? CVerticalLayoutUI::GetItemIndex(control) : -1;
}

bool CListBodyUI::AddAt(CControlUI* control, int index) {
  if (!CVerticalLayoutUI::AddAt(control, index)) return false;
  // sources_ stays parallel to items_; an added control counts as built.
  sources_.insert(sources_.begin() + index, -1);
  return true;
}

bool CListBodyUI::RemoveAt(int index) {
  if (index < 0 || index >= ItemCount()) return false;
  // Removing an unbuilt row lowers the count and may release the builder; sources_ is erased first
  // so both vectors shrink together.
  if (sources_[static_cast<std::size_t>(index)] >= 0 && --unbuilt_ == 0) build_ = nullptr;
  sources_.erase(sources_.begin() + index);
  return CVerticalLayoutUI::RemoveAt(index);
}

void CListBodyUI::RemoveAll() {
  // Clearing the unbuilt state here keeps it consistent with the emptied items_.
  sources_.clear();
  unbuilt_ = 0;
  build_ = nullptr;
  CVerticalLayoutUI::RemoveAll();
}

void CListBodyUI::SetManager(CControlManagerUI* manager, CControlUI* parent) {
  if (unbuilt_ == 0) {
    CVerticalLayoutUI::SetManager(manager, parent);
    return;
  }
  // Unbuilt rows have nothing to tell the manager; take them out of the way.
  std::vector<CControlUI*> built;
  // The base class is handed only the built rows, then items_ is swapped back so the null slots
  // keep their places.
  for (CControlUI* item : items_) {
    if (item) built.push_back(item);
  }
  std::swap(items_, built);
  CVerticalLayoutUI::SetManager(manager, parent);
  std::swap(items_, built);
}

CControlUI* CListBodyUI::FindControl(const std::function<bool(CControlUI*)>& visit) {
  // Only built rows are searched, so a search never builds rows.
  if (visit(this)) return this;
  for (CControlUI* item : items_) {
    if (!item) continue;
    if (CControlUI* hit = item->FindControl(visit)) return hit;
  }
  return nullptr;
}

int CListBodyUI::Span(int index, int width) const {
  const CControlUI* item = items_[static_cast<std::size_t>(index)];
  // An unbuilt row's span is the known height with no padding added; hidden and floating rows take
  // no space.
  if (!item) return unbuilt_height_;
  if (!item->IsVisible() || item->IsFloat()) return 0;
  const Rect& pad = item->GetPadding();
  auto* row = const_cast<CControlUI*>(item);
  // The upper bound max(min, max) keeps std::clamp's range ordered when the maximum is below the
  // minimum.
  const int height = std::clamp(row->EstimateSize({width - pad.left - pad.right, 0}).cy, item->GetMinHeight(),
                                std::max(item->GetMinHeight(), item->GetMaxHeight()));
  return height + pad.top + pad.bottom;
}

int CListBodyUI::RowTop(int index) const {
  const int width = pos_.Deflate(inset_).Width();
  int top = 0;
  for (int i = 0; i < std::min(index, ItemCount()); ++i) {
    // E.g. spans 20, 0, 30 with child_padding_ 4 give RowTop(2) = 24 (the zero span adds nothing)
    // and RowTop(3) = 58.
    if (const int span = Span(i, width); span > 0) top += span + child_padding_;
  }
  return top;
}

int CListBodyUI::RowHeight(int index) const {
  if (index < 0 || index >= ItemCount()) return 0;
  const CControlUI* item = items_[static_cast<std::size_t>(index)];
  const int span = Span(index, pos_.Deflate(inset_).Width());
  // For a built row the padding is taken off the span; an unbuilt row's span already has none.
  return item ? span - item->GetPadding().top - item->GetPadding().bottom : span;
}

void CListBodyUI::SetPos(const Rect& rc) {
  // With every row built, the plain vertical layout applies.
  if (unbuilt_ == 0) {
    CVerticalLayoutUI::SetPos(rc);
    return;
  }
  CControlUI::SetPos(rc);
  Rect inner = pos_.Deflate(inset_);
  // Heights come from the built rows and the unbuilt rows' known height, so
  // only the rows that reach the view are built and placed.
  std::vector<int> spans(items_.size());
  int total = 0, shown = 0;
  for (int i = 0; i < ItemCount(); ++i) {
    spans[static_cast<std::size_t>(i)] = Span(i, inner.Width());
    if (spans[static_cast<std::size_t>(i)] > 0) {
      total += spans[static_cast<std::size_t>(i)];
      ++shown;
    }
  }
  // Gaps lie only between rows that take space, so there is one fewer gap than such rows.
  total += child_padding_ * std::max(0, shown - 1);
  // The body scrolls only when vertical scrolling is on; the position is then kept within the new
  // range.
  scroll_range_ = vscroll_ ? std::max(0, total - inner.Height()) : 0;
  scroll_y_ = std::clamp(scroll_y_, 0, scroll_range_);
  // When scrolling is possible, rows are placed in ContentRect() instead of the inset rectangle.
  if (scroll_range_ > 0) inner = ContentRect();

  int y = inner.top - scroll_y_;
  int begin = -1, end = -1;
  // Placement stops once y reaches the view's bottom; rows below it stay unbuilt and are not
  // placed.
  for (int i = 0; i < ItemCount() && y < inner.bottom; ++i) {
    const int span = spans[static_cast<std::size_t>(i)];
    if (span <= 0) {
      // Floating rows take no span but are still placed, by PlaceFloat.
      if (CControlUI* item = items_[static_cast<std::size_t>(i)]; item && item->IsFloat()) PlaceFloat(item);
      continue;
    }
    // Rows wholly above the view are skipped without being built, using their span alone.
    if (y + span <= inner.top) {
      y += span + child_padding_;
      continue;
    }
    // A row that fails to build is skipped at its known span.
    CControlUI* item = GetItemAt(i);
    if (!item) {
      y += span + child_padding_;
      continue;
    }
    const Rect& pad = item->GetPadding();
    const int top = y + pad.top;
    // The span is measured again after building, so a built row uses its own height; e.g. a known
    // height of 20 and an estimate of 28 give a 28-tall row.
    const int bottom = top + Span(i, inner.Width()) - pad.top - pad.bottom;
    y = bottom + pad.bottom + child_padding_;
    const int avail = inner.Width() - pad.left - pad.right;
    const int want = item->EstimateSize({avail, 0}).cx;
    // An estimated width of 0 means the row fills the width inside its padding.
    const int cx = std::clamp(want > 0 ? want : avail, item->GetMinWidth(),
                              std::max(item->GetMinWidth(), item->GetMaxWidth()));
    item->SetPos({inner.left + pad.left, top, inner.left + pad.left + cx, bottom});
    if (begin < 0) begin = i;
    end = i + 1;
  }
  // Only the rows placed in this pass count as visible; with none placed the range is 0 to 0.
  SetVisibleRange(std::max(0, begin), std::max(0, end));
}

CListUI::CListUI() : header_(new CListHeaderUI), body_(new CListBodyUI(this)) {
  // The base class's AddAt is used because CListUI::AddAt would put these into the body.
  CVerticalLayoutUI::AddAt(header_, 0);
  CVerticalLayoutUI::AddAt(body_, 1);
}

std::string_view CListUI::GetClass() const { return "ListUI"; }

// Item calls go to the body, so index 0 is the first row and the header is never counted.
CControlUI* CListUI::GetItemAt(int index) const { return body_->GetItemAt(index); }
int CListUI::GetItemIndex(const CControlUI* control) const { return body_->GetItemIndex(control); }
int CListUI::GetCount() const { return body_->GetCount(); }

bool CListUI::Add(CControlUI* control) {
  // A header from a layout replaces the current one in the layout itself instead of going into the
  // body.
  if (auto* header = dynamic_cast<CListHeaderUI*>(control)) {
    // A header from a layout replaces the empty one.
    bool visible = header_->IsVisible();
    CVerticalLayoutUI::RemoveAt(CVerticalLayoutUI::GetItemIndex(header_));
    header_ = header;
    // The new header stays hidden if the old one was hidden, e.g. by an earlier "header"
    // attribute.
    header_->SetVisible(visible && header->IsVisible());
    return CVerticalLayoutUI::AddAt(header_, 0);
  }
  // Any other control is appended to the body as a row.
  return AddAt(control, GetCount());
}

bool CListUI::AddAt(CControlUI* control, int index) {
  // The owner is set before insertion, so the body's handling of the new row already sees its
  // list.
  if (auto* item = dynamic_cast<IListItemUI*>(control)) item->SetOwner(this);
  if (!body_->AddAt(control, index)) return false;
  // A row inserted at or before the selection moves the selection down; e.g. current 3 and an
  // insert at 2 give 4.
  if (current_ >= index && current_ >= 0) ++current_;
  return true;
}

void CListUI::AddRows(int count, int height, CListBodyUI::RowBuilder build) {
  body_->AddRows(count, height, std::move(build));
}

bool CListUI::Remove(CControlUI* control) { return RemoveAt(GetItemIndex(control)); }

bool CListUI::RemoveAt(int index) {
  if (!body_->RemoveAt(index)) return false;
  // Removing the selected row clears the selection, and removing a row above it shifts it up by
  // one.
  if (index == current_) current_ = -1;
  else if (index < current_) --current_;
  return true;
}

void CListUI::RemoveAll() {
  // RemoveAll clears the selection too.
  current_ = -1;
  body_->RemoveAll();
}

bool CListUI::SelectItem(int index) {
  // Selecting the current row again succeeds without a notification.
  if (index == current_) return true;
  // -1 deselects; any other index outside the rows is refused and changes nothing.
  if (index >= GetCount() || index < -1) return false;
  const int old = current_;
  // GetItemAt(-1) is null, so with no previous selection nothing is deselected.
  if (auto* row = dynamic_cast<IListItemUI*>(GetItemAt(old))) row->SetSelected(false);
  current_ = index;
  // A deselection sends no "itemselect".
  if (index < 0) return true;
  if (auto* row = dynamic_cast<IListItemUI*>(GetItemAt(index))) row->SetSelected(true);
  EnsureVisible(index);
  // "itemselect" carries the new index and the previous one, which is -1 when nothing was
  // selected.
  Notify("itemselect", static_cast<std::uintptr_t>(index), old);
  return true;
}

void CListUI::EnsureVisible(int index) {
  // Nothing scrolls without a scroll range or a manager.
  if (!GetItemAt(index) || body_->GetScrollRange() <= 0 || !manager_) return;
  // Offsets come from the rows' heights: rows outside the view have no
  // position, and unbuilt rows stay unbuilt.
  const int top = body_->RowTop(index);
  const int height = body_->RowHeight(index);
  const Rect& inset = body_->GetInset();
  const int view = body_->GetPos().Height() - inset.top - inset.bottom;
  int pos = body_->GetScrollPos();
  // The scroll moves as little as possible: a row above the view aligns to the top, a row below
  // aligns to the bottom. E.g. top 200, height 20, view 100 and position 50 give 120.
  if (top < pos) pos = top;
  else if (top + height > pos + view) pos = top + height - view;
  body_->SetScrollPos(pos);
}

void CListUI::SetAttribute(std::string_view name, std::string_view value) {
  // Attributes claimed by info_ only cause a repaint.
  if (info_.SetAttribute(name, value)) {
    Invalidate();
  } else if (name == "header") {
    // The header hides for "hidden" or "false" and shows for any other value.
    header_->SetVisible(value != "hidden" && value != "false");
  } else if (name == "vscrollbar" || name == "vscrollbarstyle") {
    // Scroll bar attributes go to the body, since the body is what scrolls.
    body_->SetAttribute(name, value);
  } else if (name == "hscrollbar" || name == "multiexpanding" || name == "headerbkimage") {
    // These attributes are accepted and ignored.
    return;
  } else {
    CVerticalLayoutUI::SetAttribute(name, value);
  }
}

void CListUI::DoEvent(TEventUI& event) {
  if (event.Type == UiEvent::kKeyDown && GetCount() > 0) {
    if (event.chKey == VK_UP) {
      // With nothing selected (-1), both Up and Down select row 0; at either end the selection
      // stays where it is.
      SelectItem(std::max(0, current_ - 1));
      return;
    }
    if (event.chKey == VK_DOWN) {
      SelectItem(std::min(GetCount() - 1, current_ + 1));
      return;
    }
  }
  CVerticalLayoutUI::DoEvent(event);
}

}  // namespace tellaro::kit
