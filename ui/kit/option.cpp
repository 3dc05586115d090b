/*
 * Adds a selected state to a button, which toggles like a check box when it has no group and acts
 * as one of several mutually exclusive siblings under the same container when it has one.
 * Activation, the "selected" attribute and arrow keys all go through Selected, which repaints,
 * unselects same-group siblings and sends "selectchanged". While selected, painting uses the
 * selected background colour, images and text colour, and falls back to the button's look where
 * these are unset.
 */
#include "ui/kit/option.h"

#include <algorithm>
#include <vector>

#include "ui/kit/attribute_values.h"
#include "ui/kit/container.h"
#include "ui/kit/control_manager.h"
#include "ui/kit/text_painter.h"

namespace tellaro::kit {

std::string_view COptionUI::GetClass() const { return "OptionUI"; }

void COptionUI::Selected(bool selected) {
  if (selected_ == selected) return;
  selected_ = selected;
  Invalidate();
  if (!group_.empty()) {
    // Unselecting a grouped option stops here, so the recursive Selected(false) on each sibling
    // below repaints it but sends no notification.
    if (!selected_) return;
    if (auto* parent = dynamic_cast<CContainerUI*>(parent_)) {
      for (int i = 0; i < parent->GetCount(); ++i) {
        auto* sibling = dynamic_cast<COptionUI*>(parent->GetItemAt(i));
        if (sibling && sibling != this && sibling->group_ == group_) sibling->Selected(false);
      }
    }
  }
  Notify("selectchanged");
}

void COptionUI::SetSelectedImage(std::string_view image) {
  selected_image_ = std::string(image);
  Invalidate();
}

void COptionUI::SetSelectedHotImage(std::string_view image) {
  selected_hot_image_ = std::string(image);
  Invalidate();
}

bool COptionUI::Activate() {
  if (!CButtonUI::Activate()) return false;
  // A grouped option only ever selects itself on activation, so activating one that is already
  // selected changes nothing; a check box flips.
  Selected(group_.empty() ? !selected_ : true);
  return true;
}

void COptionUI::DoEvent(TEventUI& event) {
  const UINT key = event.chKey;
  const bool arrow = key == VK_LEFT || key == VK_UP || key == VK_RIGHT || key == VK_DOWN;
  auto* parent = dynamic_cast<CContainerUI*>(parent_);
  if (event.Type != UiEvent::kKeyDown || !arrow || group_.empty() || !parent || !manager_) {
    CButtonUI::DoEvent(event);
    return;
  }
  std::vector<COptionUI*> group;
  for (int i = 0; i < parent->GetCount(); ++i) {
    auto* sibling = dynamic_cast<COptionUI*>(parent->GetItemAt(i));
    // Hidden and disabled options are left out, so the arrows skip them; if this option is one of
    // them, the key is swallowed.
    if (sibling && sibling->group_ == group_ && sibling->IsVisible() && sibling->IsEnabled()) group.push_back(sibling);
  }
  const auto at = std::find(group.begin(), group.end(), this);
  if (at == group.end()) return;
  const std::size_t n = group.size();
  const auto index = static_cast<std::size_t>(at - group.begin());
  const bool back = key == VK_LEFT || key == VK_UP;
  // Wraps round both ways: with three options, Left on index 0 goes to (0 + 3 - 1) % 3 = 2 and
  // Right on index 2 goes to 0.
  COptionUI* next = group[back ? (index + n - 1) % n : (index + 1) % n];
  manager_->SetFocus(next, manager_->IsFocusShown());
  // Last: the listener of "selectchanged" may change the group.
  next->Activate();
}

void COptionUI::SetAttribute(std::string_view name, std::string_view value) {
  if (name == "group") SetGroup(value);
  else if (name == "selected") Selected(ParseBool(value));
  else if (name == "selectedimage") SetSelectedImage(value);
  else if (name == "selectedhotimage") SetSelectedHotImage(value);
  else if (name == "foreimage") fore_image_ = std::string(value);
  else if (name == "selectedtextcolor") selected_text_color_ = ParseColor(value);
  else if (name == "selectedbkcolor") selected_bk_color_ = ParseColor(value);
  else CButtonUI::SetAttribute(name, value);
}

void COptionUI::PaintStatusImage(cairo_t* cr) {
  if (selected_) {
    if (selected_bk_color_) {
      SetSourceColor(cr, selected_bk_color_);
      cairo_rectangle(cr, pos_.left, pos_.top, pos_.Width(), pos_.Height());
      cairo_fill(cr);
    }
    // When hot, the selected-hot image is tried first, then the selected image; the button's own
    // status image appears only when neither draws.
    bool drawn = (hot_ && DrawImage(cr, selected_hot_image_)) || DrawImage(cr, selected_image_);
    if (!drawn) CButtonUI::PaintStatusImage(cr);
  } else {
    CButtonUI::PaintStatusImage(cr);
  }
  // Drawn last in both states, so the fore image lies over the background and status images.
  DrawImage(cr, fore_image_);
}

void COptionUI::PaintText(cairo_t* cr) {
  // A zero selected text colour means none, and a disabled option keeps the button's text colour.
  if (selected_ && selected_text_color_ && enabled_) {
    DrawLabelText(cr, text_, selected_text_color_);
    return;
  }
  CButtonUI::PaintText(cr);
}

}  // namespace tellaro::kit
