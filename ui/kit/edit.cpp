/*
 * Implements a single-line text edit on top of the label control. The caret and anchor are
 * character indices into the UTF-8 `text_` and become byte offsets only when the text is sliced.
 * Key, character and mouse events pass through `DoEvent` and `OnKeyDown` to `MoveCaret` for
 * navigation, or to `ReplaceSelection` for edits. `ReplaceSelection` trims input to `max_chars_`
 * and hands the result to `UserEdit`, the only place here that sends "textchanged". `PaintText`
 * recomputes `scroll_x_` on every paint, and `CaretAt` reuses that value, so mouse hit testing
 * follows the last painted frame.
 */
#include "ui/kit/edit.h"

#include <algorithm>

#include <glib.h>

#include "ui/kit/attribute_values.h"
#include "ui/kit/backend.h"
#include "ui/kit/control_manager.h"
#include "ui/kit/text_painter.h"
#include "text/utf8.h"

namespace tellaro::kit {
namespace {

// `Displayed` repeats this once per character, so a multi-byte character still shows as a single
// bullet.
constexpr std::string_view kPasswordChar = "\xE2\x97\x8F";  // U+25CF
constexpr std::uint32_t kSelectionColor = 0xFFBFDDF3;

}  // namespace

// Single line, vertically centred, on a white background, with 4 pixels of padding left and right.
CEditUI::CEditUI() {
  text_style_ = kTextLeft | kTextVCenter | kTextSingleLine;
  text_padding_ = {4, 0, 4, 0};
  bk_color_ = 0xFFFFFFFF;
}

std::string_view CEditUI::GetClass() const { return "EditUI"; }

// Caret and anchor both go to the end, so no selection and no index beyond the new length
// survives.
void CEditUI::SetText(std::string_view text) {
  CLabelUI::SetText(text);
  caret_ = anchor_ = text::Utf8Length(text_);
}

void CEditUI::SetPasswordMode(bool on) {
  password_ = on;
  Invalidate();
}

// Lowering the limit cuts the existing text without "textchanged". With 10 characters and a limit
// of 4, the first 4 are kept and `SetText` moves the caret to 4.
void CEditUI::SetMaxChar(std::size_t max_chars) {
  max_chars_ = max_chars;
  if (text::Utf8Length(text_) > max_chars_) SetText(text::Utf8Truncate(text_, max_chars_));
}

// Both ends are clamped to the length. SetSel(2, 99) on "hello" gives anchor 2 and caret 5.
void CEditUI::SetSel(std::size_t anchor, std::size_t caret) {
  const std::size_t length = text::Utf8Length(text_);
  anchor_ = std::min(anchor, length);
  caret_ = std::min(caret, length);
  Invalidate();
}

void CEditUI::SetSelAll() { SetSel(0, text::Utf8Length(text_)); }

std::string CEditUI::GetSelText() const {
  const std::size_t from = text::Utf8Offset(text_, GetSelStart()), to = text::Utf8Offset(text_, GetSelEnd());
  return text_.substr(from, to - from);
}

// The default npos shows the whole text. In password mode the bullet count is min(chars, length).
std::string CEditUI::Displayed(std::size_t chars) const {
  if (!password_) return text_.substr(0, text::Utf8Offset(text_, chars));
  std::string out;
  for (std::size_t i = std::min(chars, text::Utf8Length(text_)); i > 0; --i) out.append(kPasswordChar);
  return out;
}

// An unchanged text still repaints, because the caret may have moved, but sends no notification.
void CEditUI::UserEdit(std::string text, std::size_t caret) {
  caret_ = anchor_ = caret;
  if (text == text_) {
    Invalidate();
    return;
  }
  text_ = std::move(text);
  Invalidate();
  Notify("textchanged");
}

// `room` is the limit minus the characters that survive. Example: limit 10, text 8, selection 2,
// so kept is 6 and room is 4; inserting "abcdef" keeps "abcd". When kept already reaches the
// limit, room is 0.
void CEditUI::ReplaceSelection(std::string_view inserted) {
  const std::size_t start = GetSelStart(), end = GetSelEnd();
  const std::size_t kept = text::Utf8Length(text_) - (end - start);
  const std::size_t room = max_chars_ > kept ? max_chars_ - kept : 0;
  std::string piece = text::Utf8Truncate(inserted, room);
  // With nothing to insert and nothing to delete, the caret and text are left untouched.
  if (piece.empty() && start == end) return;
  const std::size_t from = text::Utf8Offset(text_, start), to = text::Utf8Offset(text_, end);
  UserEdit(text_.substr(0, from) + piece + text_.substr(to), start + text::Utf8Length(piece));
}

// The end is clamped to at least the start, so a reversed range becomes an insertion at `start`.
void CEditUI::UserReplace(std::size_t start, std::size_t end, std::string_view text) {
  if (read_only_) return;
  const std::size_t length = text::Utf8Length(text_);
  anchor_ = std::min(start, length);
  caret_ = std::clamp(end, anchor_, length);
  ReplaceSelection(text);
}

// With `extend`, the anchor stays put, so the selection grows or shrinks from its fixed end.
void CEditUI::MoveCaret(std::size_t caret, bool extend) {
  caret_ = std::min(caret, text::Utf8Length(text_));
  if (!extend) anchor_ = caret_;
  Invalidate();
}

// Without a manager there are no fonts, so the current caret is returned. The mouse x is made
// relative to the text area and shifted by the last painted scroll.
std::size_t CEditUI::CaretAt(int x) const {
  if (!manager_) return caret_;
  const Rect area = pos_.Deflate(text_padding_);
  return std::min(CharIndexAt(manager_->Fonts(), Displayed(), font_, x - area.left + scroll_x_), text::Utf8Length(text_));
}

Cursor CEditUI::CursorAt(Point) const { return Cursor::kText; }

bool CEditUI::OnKeyDown(const TEventUI& event) {
  const std::size_t length = text::Utf8Length(text_);
  const bool shift = (event.modifiers & KEYMOD_SHIFT) != 0;
  const bool ctrl = (event.modifiers & KEYMOD_CONTROL) != 0;
  const bool selected = GetSelStart() != GetSelEnd();
  switch (event.chKey) {
    // Without Shift, an existing selection collapses to its edge instead of moving one character.
    case VK_LEFT:
      if (!shift && selected) MoveCaret(GetSelStart(), false);
      else MoveCaret(caret_ > 0 ? caret_ - 1 : 0, shift);
      return true;
    case VK_RIGHT:
      if (!shift && selected) MoveCaret(GetSelEnd(), false);
      else MoveCaret(caret_ + 1, shift);
      return true;
    case VK_HOME:
      MoveCaret(0, shift);
      return true;
    case VK_END:
      MoveCaret(length, shift);
      return true;
    case VK_BACK:
      if (read_only_) return true;
      // Backspace with no selection widens it to the previous character, which `ReplaceSelection`
      // then deletes. At caret 0 nothing is selected and it returns early.
      if (!selected && caret_ > 0) anchor_ = caret_ - 1;
      ReplaceSelection({});
      return true;
    case VK_DELETE:
      if (read_only_) return true;
      if (!selected && caret_ < length) anchor_ = caret_ + 1;
      ReplaceSelection({});
      return true;
    case VK_RETURN:
      Notify("return");
      return true;
    default:
      break;
  }
  // Returning false lets `DoEvent` pass the key on to the label.
  if (!ctrl || !HasBackend()) return false;
  switch (event.chKey) {
    case 'A':
      SetSelAll();
      return true;
    case 'C':
      if (!password_ && selected) GetBackend().SetClipboardText(GetSelText());
      return true;
    case 'X':
      if (!password_ && selected && !read_only_) {
        GetBackend().SetClipboardText(GetSelText());
        ReplaceSelection({});
      }
      return true;
    case 'V':
      if (!read_only_) {
        // One line: a pasted text ends at its first line break.
        std::string text = GetBackend().GetClipboardText();
        // Invalid byte sequences are replaced, so the character counting that follows works on
        // valid UTF-8.
        gchar* valid = g_utf8_make_valid(text.c_str(), static_cast<gssize>(text.size()));
        std::string line = valid;
        g_free(valid);
        // When there is no line break, find_first_of gives npos and the min makes the erase a
        // no-op.
        line.erase(std::min(line.find_first_of("\r\n"), line.size()));
        ReplaceSelection(line);
      }
      return true;
    default:
      return false;
  }
}

void CEditUI::DoEvent(TEventUI& event) {
  switch (event.Type) {
    case UiEvent::kButtonDown:
      MoveCaret(CaretAt(event.ptMouse.x), false);
      selecting_ = true;
      return;
    case UiEvent::kDblClick:
      SetSelAll();
      return;
    case UiEvent::kMouseMove:
      if (selecting_) MoveCaret(CaretAt(event.ptMouse.x), true);
      return;
    case UiEvent::kButtonUp:
      selecting_ = false;
      return;
    case UiEvent::kSetFocus:
    case UiEvent::kKillFocus:
      selecting_ = false;
      Invalidate();
      return;
    case UiEvent::kMouseEnter:
    case UiEvent::kMouseLeave:
      hot_ = event.Type == UiEvent::kMouseEnter;
      Invalidate();
      return;
    case UiEvent::kKeyDown:
      if (OnKeyDown(event)) return;
      break;
    case UiEvent::kChar: {
      // Control characters and DEL are dropped; Backspace and Enter are handled as key-downs
      // instead.
      if (event.chKey < 0x20 || event.chKey == 0x7F || read_only_) return;
      std::string inserted;
      text::AppendUtf8(inserted, static_cast<char32_t>(event.chKey));
      if (!inserted.empty()) ReplaceSelection(inserted);
      return;
    }
    default:
      break;
  }
  CLabelUI::DoEvent(event);
}

void CEditUI::SetAttribute(std::string_view name, std::string_view value) {
  // A negative maxchar is clamped to 0.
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

// The first image that draws wins, in the order disabled, focused, hot, normal; a false
// `DrawImage` result falls through.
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
  const FontTable& fonts = manager_->Fonts();
  std::string shown = Displayed();
  std::uint32_t color = text_color_ ? text_color_ : manager_->GetDefaultTextColor();
  if (!enabled_) color = disabled_text_color_ ? disabled_text_color_ : manager_->GetDefaultDisabledColor();
  // The text scrolls left so that the caret stays in view.
  const int caret_x = MeasureTextWidth(cr, fonts, Displayed(caret_), font_);
  // The caret is kept 2 pixels inside the right edge. A 100-pixel area with the caret at 150
  // scrolls by 52, putting the caret at 98.
  scroll_x_ = std::max(0, caret_x - (area.Width() - 2));
  const bool aligned = (text_style_ & (kTextCenter | kTextRight)) != 0;
  // Centred or right-aligned text never scrolls and gets no selection highlight.
  if (aligned) scroll_x_ = 0;
  cairo_save(cr);
  cairo_rectangle(cr, area.left, area.top, area.Width(), area.Height());
  cairo_clip(cr);
  // The line band is the font size plus 4, centred vertically; it is used for the selection and
  // the caret.
  const int line_h = fonts.Get(font_).size + 4;
  const int line_top = area.top + (area.Height() - line_h) / 2;
  if (IsFocused() && GetSelStart() != GetSelEnd() && !aligned) {
    const int from = MeasureTextWidth(cr, fonts, Displayed(GetSelStart()), font_);
    const int to = MeasureTextWidth(cr, fonts, Displayed(GetSelEnd()), font_);
    SetSourceColor(cr, kSelectionColor);
    cairo_rectangle(cr, area.left + from - scroll_x_, line_top, to - from, line_h);
    cairo_fill(cr);
  }
  TextRequest req;
  req.text = shown;
  req.color = color;
  // Single line is forced and ellipsis and word break are cleared, so the drawn glyphs line up
  // with the measured caret and selection widths.
  req.style = (text_style_ | kTextSingleLine) & ~static_cast<unsigned>(kTextEndEllipsis | kTextWordBreak);
  req.font = font_;
  Rect text_area = area;
  text_area.left -= scroll_x_;
  // The right edge is pushed far out so that `DrawText` does not cut the shifted text; the clip
  // set above still bounds the visible part.
  text_area.right = std::max(text_area.right, text_area.left + caret_x + 4096);
  if (aligned) text_area = area;
  DrawText(cr, fonts, manager_->Images(), text_area, req);
  // The caret is a 1-pixel bar in the text colour and is hidden while read-only.
  if (IsFocused() && !read_only_) {
    SetSourceColor(cr, color);
    cairo_rectangle(cr, area.left + caret_x - scroll_x_, line_top, 1, line_h);
    cairo_fill(cr);
  }
  cairo_restore(cr);
}

}  // namespace tellaro::kit
