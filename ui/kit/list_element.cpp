/*
 * Implements the two kinds of list row: one that shows a single text and one that holds other
 * controls. Both pass mouse input to a shared helper, where a press sends "itemclick" and asks the
 * owner to select the row, and a double click calls Activate, which also selects the row and then
 * sends "itemactivate". Colours, font, padding and alignment come from the owner's ListInfo
 * wherever the row leaves its own at the default. A selected row takes its colours before a
 * hovered one. A row with no owner uses only its own settings.
 */
#include "ui/kit/list_element.h"

#include "ui/kit/control_manager.h"
#include "ui/kit/text_painter.h"

namespace tellaro::kit {
namespace {

// Shared row behaviour: selection by click, activation by double click,
// highlight colours from the owner.
template <typename Row>
bool RowEvent(Row& row, IListOwnerUI* owner, TEventUI& event) {
  // Returns true when the event was consumed, so the caller skips its base handling; the button
  // release is swallowed as well.
  switch (event.Type) {
    case UiEvent::kButtonDown:
      // A disabled or ownerless row still consumes the press but neither notifies nor selects.
      if (row.IsEnabled() && owner) {
        // The click notification goes out before SelectItem, so listeners hear about the click
        // before whatever the owner does on selection.
        if (CControlManagerUI* m = row.GetManager()) m->SendNotify(&row, "itemclick");
        // Rows keep no index of their own; the owner looks the row up to find it.
        owner->SelectItem(owner->GetItemIndex(&row));
      }
      return true;
    case UiEvent::kDblClick:
      if (row.IsEnabled()) row.Activate();
      return true;
    case UiEvent::kButtonUp:
      return true;
    default:
      return false;
  }
}

// Zero means unset for every colour here. The order is: the owner's selected colour, then its hot
// colour, then the row's own colour, then the owner's item colour.
std::uint32_t RowBkColor(const CControlUI& row, IListOwnerUI* owner, bool selected) {
  if (!owner) return row.GetBkColor();
  const ListInfo& info = owner->GetListInfo();
  if (selected && info.selected_bk_color) return info.selected_bk_color;
  CControlManagerUI* m = row.GetManager();
  // The row counts as hot when IsAncestorOf holds for the window's hot control, so hovering a
  // child control of a container row can light the whole row.
  if (m && m->GetHot() && row.IsAncestorOf(m->GetHot()) && info.hot_bk_color) return info.hot_bk_color;
  return row.GetBkColor() ? row.GetBkColor() : info.bk_color;
}

void FillRect(cairo_t* cr, const Rect& r, std::uint32_t color) {
  // The alpha sits in the top byte; with zero alpha nothing is drawn, so an unset colour of 0
  // paints nothing. For example, 0x00FF0000 is skipped and 0xFFFF0000 fills the rectangle.
  if ((color >> 24) == 0) return;
  SetSourceColor(cr, color);
  cairo_rectangle(cr, r.left, r.top, r.Width(), r.Height());
  cairo_fill(cr);
}

}  // namespace

int DefaultRowHeight(const CControlUI& row, int font) {
  CControlManagerUI* m = row.GetManager();
  // The height is the font size plus 10; with no manager it is 13 + 10 = 23.
  return (m ? m->Fonts().Get(font).size : 13) + 10;
}

std::string_view CListLabelElementUI::GetClass() const { return "ListLabelElementUI"; }

void CListLabelElementUI::SetSelected(bool selected) {
  // Returns early when nothing changes, which avoids a repaint.
  if (selected_ == selected) return;
  selected_ = selected;
  Invalidate();
}

Size CListLabelElementUI::EstimateSize(Size) {
  Size s = fixed_;
  // A fixed height wins. Otherwise an owned row measures with the list's item font and an unowned
  // row with its own font.
  if (s.cy == 0) s.cy = DefaultRowHeight(*this, owner_ ? owner_->GetListInfo().font : font_);
  return s;
}

bool CListLabelElementUI::Activate() {
  // When the base class refuses activation, the row is neither selected nor notified.
  if (!CControlUI::Activate()) return false;
  // Activated with no click before (by assistive technology), the row is
  // still the one the list's buttons act on next, as after a double click.
  if (owner_) owner_->SelectItem(owner_->GetItemIndex(this));
  Notify("itemactivate");
  return true;
}

void CListLabelElementUI::DoEvent(TEventUI& event) {
  if (RowEvent(*this, owner_, event)) return;
  if (event.Type == UiEvent::kMouseEnter || event.Type == UiEvent::kMouseLeave) {
    // Hover colour is chosen at paint time, so entering or leaving only needs a repaint.
    Invalidate();
    return;
  }
  CLabelUI::DoEvent(event);
}

void CListLabelElementUI::PaintBkColor(cairo_t* cr) { FillRect(cr, pos_, RowBkColor(*this, owner_, selected_)); }

void CListLabelElementUI::PaintText(cairo_t* cr) {
  if (!manager_ || text_.empty()) return;
  TextRequest req;
  req.text = text_;
  req.link_color = manager_->GetDefaultLinkColor();
  Rect area = pos_.Deflate(text_padding_);
  req.style = text_style_;
  req.markup = show_html_;
  req.font = font_;
  std::uint32_t color = text_color_;
  // The owner fills in only what the row left at its default, but its selected text colour
  // overrides even a colour the row set itself.
  if (owner_) {
    const ListInfo& info = owner_->GetListInfo();
    if (!color) color = info.text_color;
    if (selected_ && info.selected_text_color) color = info.selected_text_color;
    req.markup = req.markup || info.show_html;
    if (font_ < 0) req.font = info.font;
    // The list's padding is used only when the row's padding is all zero.
    if (text_padding_ == Rect{}) area = pos_.Deflate(info.text_padding);
    // The list's alignment is used only when the row's style is exactly the default combination.
    if (text_style_ == (kTextLeft | kTextVCenter | kTextSingleLine)) req.style = info.text_style;
  }
  // The window's default colour is the last fallback when neither the row nor the list sets one.
  if (!color) color = manager_->GetDefaultTextColor();
  req.color = color;
  DrawText(cr, manager_->Fonts(), manager_->Images(), area, req);
}

std::string_view CListContainerElementUI::GetClass() const { return "ListContainerElementUI"; }

void CListContainerElementUI::SetSelected(bool selected) {
  if (selected_ == selected) return;
  selected_ = selected;
  Invalidate();
}

Size CListContainerElementUI::EstimateSize(Size) {
  Size s = fixed_;
  // An unowned container row measures with font -1, not a font of its own.
  if (s.cy == 0) s.cy = DefaultRowHeight(*this, owner_ ? owner_->GetListInfo().font : -1);
  return s;
}

bool CListContainerElementUI::Activate() {
  if (!CControlUI::Activate()) return false;
  // Activated with no click before (by assistive technology), the row is
  // still the one the list's buttons act on next, as after a double click.
  if (owner_) owner_->SelectItem(owner_->GetItemIndex(this));
  Notify("itemactivate");
  return true;
}

void CListContainerElementUI::DoEvent(TEventUI& event) {
  // Unlike the label row, this row does not repaint on mouse enter or leave.
  if (RowEvent(*this, owner_, event)) return;
  CHorizontalLayoutUI::DoEvent(event);
}

void CListContainerElementUI::PaintBkColor(cairo_t* cr) { FillRect(cr, pos_, RowBkColor(*this, owner_, selected_)); }

}  // namespace tellaro::kit
