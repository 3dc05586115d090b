/*
 * Implements text controls that draw through the shared text painter with the window's fonts and
 * images. The label's text style flags, padding, font and colours feed one TextRequest per paint.
 * When markup is on, the same request is used again for hit-testing, so link hover, pressed state
 * and click notifications match what is drawn. CTextUI only changes the default style to wrapped,
 * top-aligned text.
 */
#include "ui/kit/label.h"

#include "ui/kit/attribute_values.h"
#include "ui/kit/control_manager.h"
#include "ui/kit/markup.h"
#include "ui/kit/text_painter.h"

namespace tellaro::kit {

// By default a label is one line, left-aligned and centred vertically.
CLabelUI::CLabelUI() : text_style_(kTextLeft | kTextVCenter | kTextSingleLine) {}

std::string_view CLabelUI::GetClass() const { return "LabelUI"; }

void CLabelUI::SetShowHtml(bool on) {
  if (show_html_ == on) return;
  show_html_ = on;
  Invalidate();
}

void CLabelUI::SetMarkupEnd(std::size_t bytes) {
  // The status timer sets it every second; an unchanged label is not repainted.
  if (markup_end_ == bytes) return;
  markup_end_ = bytes;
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
  // "align" first clears the horizontal flags and then sets them from substrings, so "right
  // bottom" gives right and bottom. "center" is checked before "right", so a value holding both
  // gives center.
  if (name == "align") {
    text_style_ &= ~static_cast<unsigned>(kTextCenter | kTextRight);
    if (value.find("center") != std::string_view::npos) text_style_ |= kTextCenter;
    else if (value.find("right") != std::string_view::npos) text_style_ |= kTextRight;
    // "top" clears both vertical flags, leaving the top alignment.
    if (value.find("top") != std::string_view::npos) text_style_ &= ~static_cast<unsigned>(kTextVCenter | kTextBottom);
    if (value.find("bottom") != std::string_view::npos) text_style_ = (text_style_ & ~static_cast<unsigned>(kTextVCenter)) | kTextBottom;
  } else if (name == "valign") {
    text_style_ &= ~static_cast<unsigned>(kTextVCenter | kTextBottom);
    // Unlike "align", "valign" matches whole values only; any other value also leaves both
    // vertical flags clear.
    if (value == "center" || value == "vcenter") text_style_ |= kTextVCenter;
    else if (value == "bottom") text_style_ |= kTextBottom;
  } else if (name == "endellipsis") {
    if (ParseBool(value)) text_style_ |= kTextEndEllipsis;
    else text_style_ &= ~static_cast<unsigned>(kTextEndEllipsis);
  } else if (name == "shrinktofit") {
    if (ParseBool(value)) text_style_ |= kTextShrinkToFit;
    else text_style_ &= ~static_cast<unsigned>(kTextShrinkToFit);
  } else if (name == "wordbreak" || name == "multiline") {
    // Word break and single line are kept opposite: turning one on turns the other off.
    if (ParseBool(value)) text_style_ = (text_style_ | kTextWordBreak) & ~static_cast<unsigned>(kTextSingleLine);
    else text_style_ = (text_style_ & ~static_cast<unsigned>(kTextWordBreak)) | kTextSingleLine;
  } else if (name == "font") SetFont(ParseInt(value, -1));
  else if (name == "textcolor") SetTextColor(ParseColor(value));
  else if (name == "disabledtextcolor") SetDisabledTextColor(ParseColor(value));
  else if (name == "textpadding") SetTextPadding(ParseRect(value));
  else if (name == "showhtml") SetShowHtml(ParseBool(value));
  else CControlUI::SetAttribute(name, value);
}

std::string CLabelUI::GetLinkContent(int index) const {
  // The markup is parsed again on each call; nothing about the links is stored between calls.
  MarkupText m = ParseMarkup(text_, markup_end_);
  if (index < 0 || static_cast<std::size_t>(index) >= m.links.size()) return {};
  MarkupText::Link& link = m.links[static_cast<std::size_t>(index)];
  return link.target.empty() ? std::move(link.text) : std::move(link.target);
}

int CLabelUI::LinkAt(Point pt) const {
  // Plain text has no links, and no manager means no fonts to measure with, so both give -1.
  if (!manager_ || !show_html_ || text_.empty()) return -1;
  TextRequest req;
  req.text = text_;
  req.style = text_style_;
  req.markup = true;
  req.markup_end = markup_end_;
  req.font = font_;
  // The rectangle and style match DrawLabelText, so the link hit here is the one drawn under the
  // pointer.
  return FindLinkAt(manager_->Fonts(), manager_->Images(), pos_.Deflate(text_padding_), req, pt);
}

void CLabelUI::SetHotLink(int index) {
  if (index == hot_link_) return;
  hot_link_ = index;
  Invalidate();
}

void CLabelUI::DoEvent(TEventUI& event) {
  // Link handling needs markup on and the label enabled; otherwise every event goes straight to
  // the base class.
  if (show_html_ && enabled_) {
    switch (event.Type) {
      case UiEvent::kMouseMove:
        SetHotLink(LinkAt(event.ptMouse));
        break;
      case UiEvent::kMouseLeave:
        SetHotLink(-1);
        break;
      case UiEvent::kButtonDown:
        pressed_link_ = LinkAt(event.ptMouse);
        // A press on a link is consumed here so the base class does not handle it as a plain
        // click; a press elsewhere falls through.
        if (pressed_link_ >= 0) return;
        break;
      case UiEvent::kButtonUp:
        // A release counts only if the press began on a link, and the notification is sent only
        // when the pointer is still over that same link.
        if (pressed_link_ >= 0) {
          const int link = pressed_link_;
          pressed_link_ = -1;
          // Last: the listener may remove this control.
          if (LinkAt(event.ptMouse) == link) Notify("link", static_cast<std::uintptr_t>(link));
          return;
        }
        break;
      default:
        break;
    }
  }
  // Events the label does not handle, and presses or releases that hit no link, go to the base
  // control's handling.
  CControlUI::DoEvent(event);
}

// LinkAt gives -1 when markup is off or there is no text, so such labels always show the arrow.
Cursor CLabelUI::CursorAt(Point pt) const { return LinkAt(pt) >= 0 ? Cursor::kHand : Cursor::kArrow; }

void CLabelUI::DrawLabelText(cairo_t* cr, std::string_view text, std::uint32_t color) {
  if (!manager_ || text.empty()) return;
  TextRequest req;
  req.text = text;
  req.color = color;
  req.link_color = manager_->GetDefaultLinkColor();
  req.link_hover_color = manager_->GetDefaultLinkHoverColor();
  req.hot_link = hot_link_;
  req.style = text_style_;
  req.markup = show_html_;
  req.markup_end = markup_end_;
  req.font = font_;
  DrawText(cr, manager_->Fonts(), manager_->Images(), pos_.Deflate(text_padding_), req);
}

void CLabelUI::PaintText(cairo_t* cr) {
  if (!manager_) return;
  // A colour of 0 means unset and falls back to the manager's default; when disabled, the disabled
  // colour replaces it.
  std::uint32_t color = text_color_ ? text_color_ : manager_->GetDefaultTextColor();
  if (!enabled_) color = disabled_text_color_ ? disabled_text_color_ : manager_->GetDefaultDisabledColor();
  DrawLabelText(cr, text_, color);
}

// Multi-line text starts at the top-left and wraps at words.
CTextUI::CTextUI() { text_style_ = kTextLeft | kTextTop | kTextWordBreak; }

std::string_view CTextUI::GetClass() const { return "TextUI"; }

}  // namespace tellaro::kit
