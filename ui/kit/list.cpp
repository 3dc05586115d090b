#include "ui/kit/list.h"

#include "ui/kit/attribute_values.h"
#include "ui/kit/control_manager.h"

namespace tellaro::kit {

CListHeaderItemUI::CListHeaderItemUI() { text_style_ = kTextCenter | kTextVCenter | kTextSingleLine; }

std::string_view CListHeaderItemUI::GetClass() const { return "ListHeaderItemUI"; }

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
  bool drawn = (pushed_ && DrawImage(cr, pushed_image_)) || (hot_ && DrawImage(cr, hot_image_));
  if (!drawn) DrawImage(cr, normal_image_);
  if (sep_width_ > 0) DrawImage(cr, sep_image_, {pos_.right - sep_width_, pos_.top, pos_.right, pos_.bottom});
}

std::string_view CListHeaderUI::GetClass() const { return "ListHeaderUI"; }

Size CListHeaderUI::EstimateSize(Size) {
  Size s = fixed_;
  if (s.cy == 0) s.cy = 24;
  return s;
}

CListUI::CListUI() : header_(new CListHeaderUI), body_(new CVerticalLayoutUI) {
  CVerticalLayoutUI::AddAt(header_, 0);
  CVerticalLayoutUI::AddAt(body_, 1);
}

std::string_view CListUI::GetClass() const { return "ListUI"; }

CControlUI* CListUI::GetItemAt(int index) const { return body_->GetItemAt(index); }
int CListUI::GetItemIndex(const CControlUI* control) const { return body_->GetItemIndex(control); }
int CListUI::GetCount() const { return body_->GetCount(); }

bool CListUI::Add(CControlUI* control) {
  if (auto* header = dynamic_cast<CListHeaderUI*>(control)) {
    // A header from a layout replaces the empty one.
    bool visible = header_->IsVisible();
    CVerticalLayoutUI::RemoveAt(CVerticalLayoutUI::GetItemIndex(header_));
    header_ = header;
    header_->SetVisible(visible && header->IsVisible());
    return CVerticalLayoutUI::AddAt(header_, 0);
  }
  return AddAt(control, GetCount());
}

bool CListUI::AddAt(CControlUI* control, int index) {
  if (auto* item = dynamic_cast<IListItemUI*>(control)) item->SetOwner(this);
  if (!body_->AddAt(control, index)) return false;
  if (current_ >= index && current_ >= 0) ++current_;
  return true;
}

bool CListUI::Remove(CControlUI* control) { return RemoveAt(GetItemIndex(control)); }

bool CListUI::RemoveAt(int index) {
  if (!body_->RemoveAt(index)) return false;
  if (index == current_) current_ = -1;
  else if (index < current_) --current_;
  return true;
}

void CListUI::RemoveAll() {
  current_ = -1;
  body_->RemoveAll();
}

bool CListUI::SelectItem(int index) {
  if (index == current_) return true;
  if (index >= GetCount() || index < -1) return false;
  const int old = current_;
  if (auto* row = dynamic_cast<IListItemUI*>(GetItemAt(old))) row->SetSelected(false);
  current_ = index;
  if (index < 0) return true;
  if (auto* row = dynamic_cast<IListItemUI*>(GetItemAt(index))) row->SetSelected(true);
  EnsureVisible(index);
  Notify("itemselect", static_cast<std::uintptr_t>(index), old);
  return true;
}

void CListUI::EnsureVisible(int index) {
  CControlUI* row = GetItemAt(index);
  if (!row || body_->GetScrollRange() <= 0 || !manager_) return;
  // Row offsets come from the rows' heights; rows outside the view have no position.
  int top = 0;
  const int width = body_->GetPos().Width();
  for (int i = 0; i < index; ++i) {
    CControlUI* r = GetItemAt(i);
    if (!r->IsVisible() || r->IsFloat()) continue;
    top += r->EstimateSize({width, 0}).cy + r->GetPadding().top + r->GetPadding().bottom + body_->GetChildPadding();
  }
  const int height = row->EstimateSize({width, 0}).cy;
  const Rect& inset = body_->GetInset();
  const int view = body_->GetPos().Height() - inset.top - inset.bottom;
  int pos = body_->GetScrollPos();
  if (top < pos) pos = top;
  else if (top + height > pos + view) pos = top + height - view;
  body_->SetScrollPos(pos);
}

void CListUI::SetAttribute(std::string_view name, std::string_view value) {
  if (info_.SetAttribute(name, value)) {
    Invalidate();
  } else if (name == "header") {
    header_->SetVisible(value != "hidden" && value != "false");
  } else if (name == "vscrollbar" || name == "vscrollbarstyle") {
    body_->SetAttribute(name, value);
  } else if (name == "hscrollbar" || name == "multiexpanding" || name == "headerbkimage") {
    return;
  } else {
    CVerticalLayoutUI::SetAttribute(name, value);
  }
}

void CListUI::DoEvent(TEventUI& event) {
  if (event.Type == UiEvent::kKeyDown && GetCount() > 0) {
    if (event.chKey == VK_UP) {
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
