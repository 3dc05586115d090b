/*
 * Gives a label button behaviour. A press on the button captures the mouse, and a release still
 * inside sends "click" through Activate; Space and Return activate it too. The disabled, pushed,
 * hot and focused states pick the image and text colour that get painted. Layout attributes set
 * the state images and colours, and unknown ones go on to CLabelUI.
 */
#include "ui/kit/button.h"

#include "ui/kit/attribute_values.h"
#include "ui/kit/control_manager.h"
#include "ui/kit/text_painter.h"

namespace tellaro::kit {

// Buttons start with their text centred both ways on a single line.
CButtonUI::CButtonUI() { text_style_ = kTextCenter | kTextVCenter | kTextSingleLine; }

std::string_view CButtonUI::GetClass() const { return "ButtonUI"; }

void CButtonUI::SetNormalImage(std::string_view image) {
  normal_image_ = std::string(image);
  Invalidate();
}

void CButtonUI::SetHotImage(std::string_view image) {
  hot_image_ = std::string(image);
  Invalidate();
}

void CButtonUI::SetPushedImage(std::string_view image) {
  pushed_image_ = std::string(image);
  Invalidate();
}

void CButtonUI::SetFocusedImage(std::string_view image) {
  focused_image_ = std::string(image);
  Invalidate();
}

void CButtonUI::SetDisabledImage(std::string_view image) {
  disabled_image_ = std::string(image);
  Invalidate();
}

bool CButtonUI::Activate() {
  // "click" is sent only when the base agrees to activate.
  if (!CControlUI::Activate()) return false;
  Notify("click");
  return true;
}

void CButtonUI::DoEvent(TEventUI& event) {
  switch (event.Type) {
    case UiEvent::kButtonDown:
    case UiEvent::kDblClick:
      // A press counts only when it lands on the button; a double click counts as a second press.
      if (enabled_ && pos_.Contains(event.ptMouse)) {
        pushed_ = captured_ = true;
        Invalidate();
      }
      return;
    case UiEvent::kMouseMove:
      // While captured, moving off the button un-pushes it and moving back pushes it again, so a
      // release outside cancels the click.
      if (captured_) {
        bool inside = pos_.Contains(event.ptMouse);
        if (inside != pushed_) {
          pushed_ = inside;
          Invalidate();
        }
      }
      return;
    case UiEvent::kButtonUp:
      // The state is reset and repainted first; it activates only if the button was still pushed
      // and the pointer is still inside.
      if (captured_) {
        captured_ = false;
        bool inside = pushed_ && pos_.Contains(event.ptMouse);
        pushed_ = false;
        Invalidate();
        // Last: the listener may remove this control.
        if (inside) Activate();
      }
      return;
    case UiEvent::kMouseEnter:
      hot_ = true;
      // A button showing a link reads as one link: all of it lights up.
      if (show_html_) SetHotLink(kAllLinks);
      Invalidate();
      return;
    case UiEvent::kMouseLeave:
      hot_ = false;
      // -1 clears whichever link lighting was set on enter.
      SetHotLink(-1);
      Invalidate();
      return;
    case UiEvent::kKeyDown:
      if (event.chKey == VK_SPACE || event.chKey == VK_RETURN) {
        Activate();
        return;
      }
      // Any other key goes on to the label's handling.
      break;
    default:
      break;
  }
  CLabelUI::DoEvent(event);
}

void CButtonUI::SetAttribute(std::string_view name, std::string_view value) {
  if (name == "normalimage") SetNormalImage(value);
  else if (name == "hotimage") SetHotImage(value);
  else if (name == "pushedimage") SetPushedImage(value);
  else if (name == "focusedimage") SetFocusedImage(value);
  else if (name == "disabledimage") SetDisabledImage(value);
  else if (name == "hottextcolor") hot_text_color_ = ParseColor(value);
  else if (name == "pushedtextcolor") pushed_text_color_ = ParseColor(value);
  else if (name == "hotbkcolor") hot_bk_color_ = ParseColor(value);
  else if (name == "default") default_ = ParseBool(value);
  else CLabelUI::SetAttribute(name, value);
}

void CButtonUI::PaintStatusImage(cairo_t* cr) {
  // A state whose image is missing or fails to draw falls through to the next one. The disabled
  // image outranks every other state.
  if (!enabled_ && DrawImage(cr, disabled_image_)) return;
  // The hot background is filled beneath the state image, and only when hotbkcolor is non-zero.
  if (hot_ && hot_bk_color_) {
    SetSourceColor(cr, hot_bk_color_);
    cairo_rectangle(cr, pos_.left, pos_.top, pos_.Width(), pos_.Height());
    cairo_fill(cr);
  }
  if (pushed_ && DrawImage(cr, pushed_image_)) return;
  if ((hot_ || pushed_) && DrawImage(cr, hot_image_)) return;
  if (IsFocused() && DrawImage(cr, focused_image_)) return;
  DrawImage(cr, normal_image_);
}

void CButtonUI::PaintText(cairo_t* cr) {
  if (!manager_) return;
  // Later checks override earlier ones: pushed beats hot, and disabled beats both. A zero colour
  // means not set and falls back to the manager's defaults.
  std::uint32_t color = text_color_ ? text_color_ : manager_->GetDefaultTextColor();
  if (hot_ && hot_text_color_) color = hot_text_color_;
  if (pushed_ && pushed_text_color_) color = pushed_text_color_;
  if (!enabled_) color = disabled_text_color_ ? disabled_text_color_ : manager_->GetDefaultDisabledColor();
  DrawLabelText(cr, text_, color);
}

}  // namespace tellaro::kit
