#pragma once

#include <algorithm>
#include <cstddef>
#include <string>

#include "ui/kit/label.h"

namespace tellaro::kit {

// One line of editable text. Typing sends "textchanged" after each change,
// Enter sends "return". Setting the text from code sends nothing. A
// selection (Shift with the arrow keys, Home and End; a mouse drag; a double
// click or Ctrl+A selects all)
// is replaced by what is typed or pasted; Ctrl+C, Ctrl+X and Ctrl+V use the
// backend's clipboard (a password is never copied out). Positions and the
// limit count characters.
class CEditUI : public CLabelUI {
 public:
  CEditUI();
  std::string_view GetClass() const override;

  void SetText(std::string_view text) override;
  void SetPasswordMode(bool on);
  bool IsPasswordMode() const { return password_; }
  void SetReadOnly(bool on) { read_only_ = on; }
  bool IsReadOnly() const { return read_only_; }
  // Limit in characters (not bytes).
  void SetMaxChar(std::size_t max_chars);
  std::size_t GetMaxChar() const { return max_chars_; }
  std::size_t GetCaret() const { return caret_; }
  // The selection runs from the anchor to the caret.
  std::size_t GetSelStart() const { return std::min(anchor_, caret_); }
  std::size_t GetSelEnd() const { return std::max(anchor_, caret_); }
  void SetSel(std::size_t anchor, std::size_t caret);
  void SetSelAll();
  std::string GetSelText() const;
  // Replaces the characters [start, end) as typing would: within the
  // character limit, with "textchanged" (assistive technology edits so).
  void UserReplace(std::size_t start, std::size_t end, std::string_view text);
  void SetNormalImage(std::string_view image) { normal_image_ = std::string(image); }
  void SetHotImage(std::string_view image) { hot_image_ = std::string(image); }
  void SetFocusedImage(std::string_view image) { focused_image_ = std::string(image); }

  void DoEvent(TEventUI& event) override;
  bool IsTabStop() const override { return true; }
  // The caret and the focused image show an edit's focus.
  void PaintFocusRing(cairo_t*) override {}
  void SetAttribute(std::string_view name, std::string_view value) override;
  void PaintStatusImage(cairo_t* cr) override;
  void PaintText(cairo_t* cr) override;
  Cursor CursorAt(Point pt) const override;

 private:
  // The text as shown: bullets in password mode; `chars` limits it.
  std::string Displayed(std::size_t chars = std::string::npos) const;
  void UserEdit(std::string text, std::size_t caret);
  // Puts `inserted` in place of the selection, as far as the limit allows.
  void ReplaceSelection(std::string_view inserted);
  void MoveCaret(std::size_t caret, bool extend);
  // Character position under window x coordinate `x`.
  std::size_t CaretAt(int x) const;
  bool OnKeyDown(const TEventUI& event);

  bool password_ = false;
  bool read_only_ = false;
  bool hot_ = false;
  std::size_t max_chars_ = 255;
  std::size_t caret_ = 0;
  std::size_t anchor_ = 0;
  bool selecting_ = false;  // a mouse drag is extending the selection
  int scroll_x_ = 0;        // pixels the text is shifted left by, as last painted
  std::string normal_image_;
  std::string hot_image_;
  std::string focused_image_;
  std::string disabled_image_;
  std::uint32_t native_bk_color_ = 0;
};

}  // namespace tellaro::kit
