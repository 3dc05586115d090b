#include "ui/kit/label.h"

#include "ui/kit/attribute_values.h"
#include "ui/kit/control_manager.h"
#include "ui/kit/text_painter.h"

namespace tellaro::kit {

CLabelUI::CLabelUI() : text_style_(kTextLeft | kTextVCenter | kTextSingleLine) {}

std::string_view CLabelUI::GetClass() const { return "LabelUI"; }

void CLabelUI::SetShowHtml(bool on) {
  if (show_html_ == on) return;
  show_html_ = on;
  Invalidate();
}

void CLabelUI::SetFont(int index) {
  font_ = index;
  Invalidate();
}

void CLabelUI::SetTextColor(std::uint32_t argb) {
  text_color_ = argb;
  Invalidate();
}

void CLabelUI::SetTextStyle(unsigned style) {
  text_style_ = style;
  Invalidate();
}

void CLabelUI::SetTextPadding(const Rect& padding) {
  text_padding_ = padding;
  Invalidate();
}

void CLabelUI::SetAttribute(std::string_view name, std::string_view value) {
  if (name == "align") {
    text_style_ &= ~static_cast<unsigned>(kTextCenter | kTextRight);
    if (value.find("center") != std::string_view::npos) text_style_ |= kTextCenter;
    else if (value.find("right") != std::string_view::npos) text_style_ |= kTextRight;
    if (value.find("top") != std::string_view::npos) text_style_ &= ~static_cast<unsigned>(kTextVCenter | kTextBottom);
    if (value.find("bottom") != std::string_view::npos) text_style_ = (text_style_ & ~static_cast<unsigned>(kTextVCenter)) | kTextBottom;
  } else if (name == "valign") {
    text_style_ &= ~static_cast<unsigned>(kTextVCenter | kTextBottom);
    if (value == "center" || value == "vcenter") text_style_ |= kTextVCenter;
    else if (value == "bottom") text_style_ |= kTextBottom;
  } else if (name == "endellipsis") {
    if (ParseBool(value)) text_style_ |= kTextEndEllipsis;
    else text_style_ &= ~static_cast<unsigned>(kTextEndEllipsis);
  } else if (name == "wordbreak" || name == "multiline") {
    if (ParseBool(value)) text_style_ = (text_style_ | kTextWordBreak) & ~static_cast<unsigned>(kTextSingleLine);
    else text_style_ = (text_style_ & ~static_cast<unsigned>(kTextWordBreak)) | kTextSingleLine;
  } else if (name == "font") SetFont(ParseInt(value, -1));
  else if (name == "textcolor") SetTextColor(ParseColor(value));
  else if (name == "disabledtextcolor") SetDisabledTextColor(ParseColor(value));
  else if (name == "textpadding") SetTextPadding(ParseRect(value));
  else if (name == "showhtml") SetShowHtml(ParseBool(value));
  else CControlUI::SetAttribute(name, value);
}

void CLabelUI::DrawLabelText(cairo_t* cr, std::string_view text, std::uint32_t color) {
  if (!manager_ || text.empty()) return;
  TextRequest req;
  req.text = text;
  req.color = color;
  req.link_color = manager_->GetDefaultLinkColor();
  req.style = text_style_;
  req.markup = show_html_;
  req.font = font_;
  DrawText(cr, manager_->Fonts(), manager_->Images(), pos_.Deflate(text_padding_), req);
}

void CLabelUI::PaintText(cairo_t* cr) {
  if (!manager_) return;
  std::uint32_t color = text_color_ ? text_color_ : manager_->GetDefaultTextColor();
  if (!enabled_) color = disabled_text_color_ ? disabled_text_color_ : manager_->GetDefaultDisabledColor();
  DrawLabelText(cr, text_, color);
}

CTextUI::CTextUI() { text_style_ = kTextLeft | kTextTop | kTextWordBreak; }

std::string_view CTextUI::GetClass() const { return "TextUI"; }

}  // namespace tellaro::kit
