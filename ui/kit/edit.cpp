#include "ui/kit/edit.h"

#include "ui/kit/attribute_values.h"
#include "ui/kit/control_manager.h"
#include "ui/kit/text_painter.h"
#include "ui/kit/utf8_text.h"

namespace tellaro::kit {
namespace {

constexpr std::string_view kPasswordChar = "\xE2\x97\x8F";  // U+25CF

}  // namespace

CEditUI::CEditUI() {
  text_style_ = kTextLeft | kTextVCenter | kTextSingleLine;
  text_padding_ = {4, 0, 4, 0};
  bk_color_ = 0xFFFFFFFF;
}

std::string_view CEditUI::GetClass() const { return "EditUI"; }

void CEditUI::SetText(std::string_view text) {
  CLabelUI::SetText(text);
  caret_ = Utf8Length(text_);
}

void CEditUI::SetPasswordMode(bool on) {
  password_ = on;
  Invalidate();
}

void CEditUI::SetMaxChar(std::size_t max_chars) {
  max_chars_ = max_chars;
  if (Utf8Length(text_) > max_chars_) SetText(Utf8Truncate(text_, max_chars_));
}

std::string CEditUI::Displayed() const {
  if (!password_) return text_;
  std::string out;
  for (std::size_t i = Utf8Length(text_); i > 0; --i) out.append(kPasswordChar);
  return out;
}

void CEditUI::UserEdit(std::string text, std::size_t caret) {
  caret_ = caret;
  if (text == text_) {
    Invalidate();
    return;
  }
  text_ = std::move(text);
  Invalidate();
  Notify("textchanged");
}

void CEditUI::DoEvent(TEventUI& event) {
  const std::size_t length = Utf8Length(text_);
  switch (event.Type) {
    case UiEvent::kButtonDown:
    case UiEvent::kDblClick:
      caret_ = length;
      Invalidate();
      return;
    case UiEvent::kSetFocus:
    case UiEvent::kKillFocus:
      Invalidate();
      return;
    case UiEvent::kMouseEnter:
    case UiEvent::kMouseLeave:
      hot_ = event.Type == UiEvent::kMouseEnter;
      Invalidate();
      return;
    case UiEvent::kKeyDown:
      switch (event.chKey) {
        case VK_LEFT:
          if (caret_ > 0) --caret_;
          Invalidate();
          return;
        case VK_RIGHT:
          if (caret_ < length) ++caret_;
          Invalidate();
          return;
        case VK_HOME:
          caret_ = 0;
          Invalidate();
          return;
        case VK_END:
          caret_ = length;
          Invalidate();
          return;
        case VK_BACK:
          if (!read_only_ && caret_ > 0) {
            std::size_t from = Utf8Offset(text_, caret_ - 1), to = Utf8Offset(text_, caret_);
            UserEdit(text_.substr(0, from) + text_.substr(to), caret_ - 1);
          }
          return;
        case VK_DELETE:
          if (!read_only_ && caret_ < length) {
            std::size_t from = Utf8Offset(text_, caret_), to = Utf8Offset(text_, caret_ + 1);
            UserEdit(text_.substr(0, from) + text_.substr(to), caret_);
          }
          return;
        case VK_RETURN:
          Notify("return");
          return;
        default:
          break;
      }
      break;
    case UiEvent::kChar:
      if (event.chKey < 0x20 || event.chKey == 0x7F) return;
      if (!read_only_ && length < max_chars_) {
        std::string inserted;
        AppendUtf8(inserted, static_cast<char32_t>(event.chKey));
        if (inserted.empty()) return;
        std::size_t at = Utf8Offset(text_, caret_);
        UserEdit(text_.substr(0, at) + inserted + text_.substr(at), caret_ + 1);
      }
      return;
    default:
      break;
  }
  CLabelUI::DoEvent(event);
}

void CEditUI::SetAttribute(std::string_view name, std::string_view value) {
  if (name == "password") SetPasswordMode(ParseBool(value));
  else if (name == "readonly") SetReadOnly(ParseBool(value));
  else if (name == "maxchar") SetMaxChar(static_cast<std::size_t>(std::max(0, ParseInt(value))));
  else if (name == "normalimage") SetNormalImage(value);
  else if (name == "hotimage") SetHotImage(value);
  else if (name == "focusedimage") SetFocusedImage(value);
  else if (name == "disabledimage") disabled_image_ = std::string(value);
  else if (name == "nativebkcolor") native_bk_color_ = ParseColor(value);
  else CLabelUI::SetAttribute(name, value);
}

void CEditUI::PaintStatusImage(cairo_t* cr) {
  if (!enabled_ && DrawImage(cr, disabled_image_)) return;
  if (IsFocused() && DrawImage(cr, focused_image_)) return;
  if (hot_ && DrawImage(cr, hot_image_)) return;
  DrawImage(cr, normal_image_);
}

void CEditUI::PaintText(cairo_t* cr) {
  if (!manager_) return;
  Rect area = pos_.Deflate(text_padding_);
  if (native_bk_color_ && IsFocused()) {
    SetSourceColor(cr, native_bk_color_);
    cairo_rectangle(cr, area.left, area.top, area.Width(), area.Height());
    cairo_fill(cr);
  }
  std::string shown = Displayed();
  std::uint32_t color = text_color_ ? text_color_ : manager_->GetDefaultTextColor();
  if (!enabled_) color = disabled_text_color_ ? disabled_text_color_ : manager_->GetDefaultDisabledColor();
  // The text scrolls left so that the caret stays in view.
  std::string before = password_ ? std::string() : text_.substr(0, Utf8Offset(text_, caret_));
  if (password_)
    for (std::size_t i = 0; i < caret_; ++i) before.append(kPasswordChar);
  const int caret_x = MeasureTextWidth(cr, manager_->Fonts(), before, font_);
  const int shift = std::max(0, caret_x - (area.Width() - 2));
  cairo_save(cr);
  cairo_rectangle(cr, area.left, area.top, area.Width(), area.Height());
  cairo_clip(cr);
  TextRequest req;
  req.text = shown;
  req.color = color;
  req.style = (text_style_ | kTextSingleLine) & ~static_cast<unsigned>(kTextEndEllipsis | kTextWordBreak);
  req.font = font_;
  Rect text_area = area;
  text_area.left -= shift;
  text_area.right = std::max(text_area.right, text_area.left + caret_x + 4096);
  if ((req.style & (kTextCenter | kTextRight)) != 0) text_area = area;
  DrawText(cr, manager_->Fonts(), manager_->Images(), text_area, req);
  if (IsFocused() && !read_only_) {
    const int x = area.left + caret_x - shift;
    const int h = manager_->Fonts().Get(font_).size + 4;
    const int top = area.top + (area.Height() - h) / 2;
    SetSourceColor(cr, color);
    cairo_rectangle(cr, x, top, 1, h);
    cairo_fill(cr);
  }
  cairo_restore(cr);
}

}  // namespace tellaro::kit
