/*
 * A combo box whose rows are its own children and whose drop-down is a ComboDropList installed as
 * the manager's overlay. The list is open exactly while that overlay is this combo's drop list.
 * CComboUI keeps the selected index correct across inserts and removals, and paints only the
 * selected row's text in the box. The drop list lays the same rows out in its own rectangle and
 * scrolls them with its bar, the wheel or a drag. A release over a row closes the list and then
 * selects that row, which sends "itemselect".
 */
#include "ui/kit/combo.h"

#include "ui/kit/attribute_values.h"
#include "ui/kit/control_manager.h"
#include "ui/kit/list_element.h"
#include "ui/kit/scroll_bar.h"
#include "ui/kit/text_painter.h"

namespace tellaro::kit {

// The dropped-down rows of a combo box, shown as the window's overlay.
class ComboDropList : public CControlUI {
 public:
  explicit ComboDropList(CComboUI& owner) : owner_(owner) {}
  std::string_view GetClass() const override { return "ComboDropListUI"; }

  // Each opening resets scroll and bar state and reloads the window's default VScrollBar
  // attributes, then scrolls the current row into view.
  void Open() {
    CControlManagerUI* m = owner_.GetManager();
    if (!m) return;
    // Joins the owner's manager with no parent container.
    SetManager(m, nullptr);
    style_ = {};
    if (const std::string* defaults = m->GetDefaultAttributeList("VScrollBar")) style_.Apply(*defaults);
    scroll_ = 0;
    thumb_hot_ = dragging_ = false;
    Place();
    m->SetOverlay(this);
    if (owner_.GetCurSel() >= 0) ScrollTo(owner_.GetCurSel());
  }

  void Place() {
    CControlManagerUI* m = owner_.GetManager();
    const Rect& at = owner_.GetPos();
    int content = 0;
    for (int i = 0; i < owner_.GetCount(); ++i) content += RowHeight(i);
    int width = owner_.GetDropBoxSize().cx > 0 ? owner_.GetDropBoxSize().cx : at.Width();
    // Total row height plus a 1-pixel border on each side, capped by dropboxsize.cy when that is
    // positive. Three 20-pixel rows give 62, which is under the default cap of 150.
    int height = std::min(content + 2, owner_.GetDropBoxSize().cy > 0 ? owner_.GetDropBoxSize().cy : content + 2);
    Size client = m->GetClientSize();
    Rect r{at.left, at.bottom, at.left + width, at.bottom + height};
    // Opens below the box, or flips above when it would pass the client bottom and there is room
    // above; when neither fits it stays below.
    if (r.bottom > client.cy && at.top - height >= 0) r = {at.left, at.top - height, at.left + width, at.top};
    // Shifts left to fit the client width, but never past x=0. A 200-wide list at x=350 in a
    // 500-wide client moves to x=300.
    if (r.right > client.cx) r = r.Offset(std::max(-r.left, client.cx - r.right), 0);
    content_ = content;
    SetPos(r);
    LayoutRows();
  }

  int RowHeight(int index) { return owner_.GetItemAt(index)->EstimateSize({pos_.Width(), 0}).cy; }

  int View() const { return pos_.Height() - 2; }
  // How far the rows exceed the inner height, or 0 when they fit. 300 pixels of rows in a 150-high
  // box (148 inner) gives 152.
  int Range() const { return std::max(0, content_ - View()); }
  // The bar shows only when the rows are taller than the box.
  Rect Bar() const {
    if (Range() <= 0) return {};
    return {pos_.right - 1 - style_.width, pos_.top + 1, pos_.right - 1, pos_.bottom - 1};
  }

  void SetScroll(int y) {
    scroll_ = std::clamp(y, 0, Range());
    LayoutRows();
    Invalidate();
  }

  void LayoutRows() {
    // Rows are placed absolutely and moved up by the scroll offset. Rows scrolled out keep
    // positions outside the box and are clipped when painted.
    int y = pos_.top + 1 - scroll_;
    const int right = Range() > 0 ? Bar().left : pos_.right - 1;
    for (int i = 0; i < owner_.GetCount(); ++i) {
      int h = RowHeight(i);
      owner_.GetItemAt(i)->SetPos({pos_.left + 1, y, right, y + h});
      y += h;
    }
  }

  void ScrollTo(int index) {
    int top = 0;
    for (int i = 0; i < index; ++i) top += RowHeight(i);
    int view = pos_.Height() - 2;
    // Scrolls the least amount that shows the row: down if its bottom is below the view, up if its
    // top is above. For a row taller than the view, its top wins.
    if (top + RowHeight(index) > scroll_ + view) scroll_ = top + RowHeight(index) - view;
    if (top < scroll_) scroll_ = top;
    LayoutRows();
  }

  int RowAt(Point pt) {
    if (!pos_.Contains(pt)) return -1;
    for (int i = 0; i < owner_.GetCount(); ++i)
      if (owner_.GetItemAt(i)->GetPos().Contains(pt)) return i;
    return -1;
  }

  // Draws a white background, then the rows clipped to the inner area with the hot row
  // highlighted, then the bar, and last a 1-pixel border over the edges.
  void DoPaint(cairo_t* cr, const Rect& dirty) override {
    if (!pos_.Intersects(dirty)) return;
    SetSourceColor(cr, 0xFFFFFFFF);
    cairo_rectangle(cr, pos_.left, pos_.top, pos_.Width(), pos_.Height());
    cairo_fill(cr);
    cairo_save(cr);
    cairo_rectangle(cr, pos_.left + 1, pos_.top + 1, pos_.Width() - 2, pos_.Height() - 2);
    cairo_clip(cr);
    for (int i = 0; i < owner_.GetCount(); ++i) {
      CControlUI* row = owner_.GetItemAt(i);
      if (i == hot_ && !row->GetPos().IsEmpty()) {
        std::uint32_t color = owner_.GetListInfo().hot_bk_color ? owner_.GetListInfo().hot_bk_color : 0xFFE8F2FB;
        SetSourceColor(cr, color);
        const Rect& r = row->GetPos();
        cairo_rectangle(cr, r.left, r.top, r.Width(), r.Height());
        cairo_fill(cr);
      }
      // Rows wholly outside the box are skipped; rows partly inside are cut by the clip set above.
      if (row->GetPos().Intersects(pos_)) row->DoPaint(cr, pos_);
    }
    cairo_restore(cr);
    if (Range() > 0) PaintScrollBar(cr, *this, style_, Bar(), Range(), scroll_, thumb_hot_, dragging_);
    SetSourceColor(cr, 0xFF9DB9D6);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, pos_.left + 0.5, pos_.top + 0.5, pos_.Width() - 1, pos_.Height() - 1);
    cairo_stroke(cr);
  }

  void DoEvent(TEventUI& event) override {
    switch (event.Type) {
      case UiEvent::kButtonDown:
        // A press on the bar away from the thumb pages one view height toward the click. Either
        // way it then starts a drag from the new scroll position.
        if (Bar().Contains(event.ptMouse)) {
          const Rect thumb = ScrollThumbRect(Bar(), Range(), scroll_);
          if (!thumb.Contains(event.ptMouse)) SetScroll(scroll_ + (event.ptMouse.y < thumb.top ? -View() : View()));
          dragging_ = true;
          drag_start_y_ = event.ptMouse.y;
          drag_start_scroll_ = scroll_;
          Invalidate();
        }
        return;
      case UiEvent::kMouseMove: {
        if (dragging_) {
          // Turns pointer travel into scroll by range over free track: range 200 with 100 free
          // pixels makes a 10-pixel move scroll 20. The 64-bit product avoids overflow, and the
          // free > 0 check avoids dividing by zero.
          const int free = Bar().Height() - ScrollThumbRect(Bar(), Range(), scroll_).Height();
          if (free > 0)
            SetScroll(drag_start_scroll_ +
                      static_cast<int>(static_cast<long long>(event.ptMouse.y - drag_start_y_) * Range() / free));
          return;
        }
        const bool on_thumb = ScrollThumbRect(Bar(), Range(), scroll_).Contains(event.ptMouse);
        int row = RowAt(event.ptMouse);
        if (row != hot_ || on_thumb != thumb_hot_) {
          hot_ = row;
          thumb_hot_ = on_thumb;
          Invalidate();
        }
        return;
      }
      case UiEvent::kButtonUp: {
        if (dragging_) {
          dragging_ = false;
          Invalidate();
          return;
        }
        // A release off every row, such as on the border, leaves the list open.
        int row = RowAt(event.ptMouse);
        if (row < 0) return;
        // The list closes before the selection, so the itemselect listener already sees it closed.
        owner_.ShowDropList(false);
        owner_.SelectItem(row);
        return;
      }
      case UiEvent::kScrollWheel:
        // Each wheel step scrolls 30 pixels; a positive delta scrolls up.
        SetScroll(scroll_ - (event.wheelDelta > 0 ? 30 : -30));
        return;
      default:
        return;
    }
  }

 private:
  CComboUI& owner_;
  ScrollBarStyle style_;
  int scroll_ = 0;
  int content_ = 0;
  int hot_ = -1;
  bool thumb_hot_ = false;
  bool dragging_ = false;
  int drag_start_y_ = 0;
  int drag_start_scroll_ = 0;
};

CComboUI::CComboUI() : drop_(std::make_unique<ComboDropList>(*this)) {}

// Closes the drop list first, so the manager's overlay is never left pointing at the list
// destroyed with this combo.
CComboUI::~CComboUI() { ShowDropList(false); }

std::string_view CComboUI::GetClass() const { return "ComboUI"; }

bool CComboUI::AddAt(CControlUI* control, int index) {
  // Rows that implement IListItemUI are given this combo as their owner before insertion.
  if (auto* item = dynamic_cast<IListItemUI*>(control)) item->SetOwner(this);
  if (!CContainerUI::AddAt(control, index)) return false;
  // Keeps the same row selected when inserting at or before it: selection 2 with an insert at 1
  // becomes 3.
  if (current_ >= index && current_ >= 0) ++current_;
  if (IsDropped()) drop_->Place();
  return true;
}

bool CComboUI::RemoveAt(int index) {
  // The open list lays out and paints these rows, so it closes before any removal.
  if (IsDropped()) ShowDropList(false);
  if (!CContainerUI::RemoveAt(index)) return false;
  // Removing the selected row leaves nothing selected; removing an earlier row shifts the index
  // down.
  if (index == current_) current_ = -1;
  else if (index < current_) --current_;
  return true;
}

void CComboUI::RemoveAll() {
  ShowDropList(false);
  current_ = -1;
  CContainerUI::RemoveAll();
}

bool CComboUI::SelectItem(int index) {
  if (GetCount() == 0) return false;
  // Indices past the end clamp to the last row, so Down on the last row returns true without
  // notifying. Negative indices fail.
  index = std::min(index, GetCount() - 1);
  if (index < 0) return false;
  if (index == current_) return true;
  const int old = current_;
  if (auto* row = dynamic_cast<IListItemUI*>(GetItemAt(old))) row->SetSelected(false);
  current_ = index;
  if (auto* row = dynamic_cast<IListItemUI*>(GetItemAt(index))) row->SetSelected(true);
  Invalidate();
  // Carries the new index and the previous one, which is -1 when nothing was selected.
  Notify("itemselect", static_cast<std::uintptr_t>(index), old);
  return true;
}

const std::string& CComboUI::GetText() const {
  // Shows the selected row's text, or the combo's own text when nothing is selected.
  if (CControlUI* row = GetItemAt(current_)) return row->GetText();
  return text_;
}

bool CComboUI::IsDropped() const { return manager_ && manager_->GetOverlay() == drop_.get(); }

void CComboUI::ShowDropList(bool show) {
  if (show == IsDropped()) return;
  if (show) {
    drop_->Open();
  } else {
    manager_->SetOverlay(nullptr);
  }
}

void CComboUI::SetAttribute(std::string_view name, std::string_view value) {
  // Attributes accepted by the list info come first. "dropbox" and "focusedimage" are accepted and
  // ignored.
  if (info_.SetAttribute(name, value)) Invalidate();
  else if (name == "dropboxsize") drop_size_ = ParseSize(value);
  else if (name == "textpadding") text_padding_ = ParseRect(value);
  else if (name == "normalimage") normal_image_ = std::string(value);
  else if (name == "hotimage") hot_image_ = std::string(value);
  else if (name == "pushedimage") pushed_image_ = std::string(value);
  else if (name == "disabledimage") disabled_image_ = std::string(value);
  else if (name == "dropbox" || name == "focusedimage") return;
  else CContainerUI::SetAttribute(name, value);
}

void CComboUI::SetPos(const Rect& rc) {
  CControlUI::SetPos(rc);
  SetVisibleRange(0, 0);
  if (IsDropped()) drop_->Place();
}

// Paints as a plain control rather than a container, so the rows are never drawn in the box; the
// drop list paints them.
void CComboUI::DoPaint(cairo_t* cr, const Rect& dirty) { CControlUI::DoPaint(cr, dirty); }

void CComboUI::PaintStatusImage(cairo_t* cr) {
  if (!enabled_ && DrawImage(cr, disabled_image_)) return;
  if (IsDropped() && DrawImage(cr, pushed_image_)) return;
  if (hot_ && DrawImage(cr, hot_image_)) return;
  DrawImage(cr, normal_image_);
}

// Only the selected row's text is drawn, left-aligned with an end ellipsis inside textpadding.
// With no selection the box shows no text.
void CComboUI::PaintText(cairo_t* cr) {
  CControlUI* row = GetItemAt(current_);
  if (!row || !manager_) return;
  TextRequest req;
  req.text = row->GetText();
  req.color = info_.text_color ? info_.text_color : manager_->GetDefaultTextColor();
  req.link_color = manager_->GetDefaultLinkColor();
  req.style = kTextLeft | kTextVCenter | kTextSingleLine | kTextEndEllipsis;
  req.markup = info_.show_html;
  req.font = info_.font;
  DrawText(cr, manager_->Fonts(), manager_->Images(), pos_.Deflate(text_padding_), req);
}

void CComboUI::DoEvent(TEventUI& event) {
  switch (event.Type) {
    case UiEvent::kButtonDown:
      // A press toggles the list through Activate. Release and double click are swallowed so the
      // container handling never sees them.
      if (enabled_) Activate();
      return;
    case UiEvent::kButtonUp:
    case UiEvent::kDblClick:
      return;
    case UiEvent::kMouseEnter:
    case UiEvent::kMouseLeave:
      hot_ = event.Type == UiEvent::kMouseEnter;
      Invalidate();
      return;
    case UiEvent::kKillFocus:
      ShowDropList(false);
      return;
    case UiEvent::kKeyDown:
      // Up stops at row 0, and Down is clamped by SelectItem. With nothing selected, both Up and
      // Down select row 0.
      if (event.chKey == VK_UP) {
        SelectItem(std::max(0, current_ - 1));
        return;
      }
      if (event.chKey == VK_DOWN) {
        SelectItem(current_ + 1);
        return;
      }
      if (event.chKey == VK_ESCAPE && IsDropped()) {
        ShowDropList(false);
        return;
      }
      break;
    case UiEvent::kScrollWheel:
      SelectItem(event.wheelDelta > 0 ? std::max(0, current_ - 1) : current_ + 1);
      return;
    default:
      break;
  }
  CContainerUI::DoEvent(event);
}

bool CComboUI::Activate() {
  if (!CControlUI::Activate()) return false;
  ShowDropList(!IsDropped());
  // "dropdown" is sent only when the list opens, not when it closes.
  if (IsDropped()) Notify("dropdown");
  return true;
}

// Uses the plain control lookup, so a point inside the box finds the combo itself and not one of
// its rows.
CControlUI* CComboUI::FindControlAt(Point pt) { return CControlUI::FindControlAt(pt); }

}  // namespace tellaro::kit
