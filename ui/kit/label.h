#pragma once

#include <cstdint>

#include "ui/kit/control.h"

namespace tellaro::kit {

// Text in a rectangle: font, colour, alignment, padding, optional markup.
class CLabelUI : public CControlUI {
 public:
  CLabelUI();
  std::string_view GetClass() const override;

  // Show markup ({b}, {a}, {i file}, ...) instead of plain text.
  void SetShowHtml(bool on = true);
  bool IsShowHtml() const { return show_html_; }
  // Only the first `bytes` of the text are read as markup; the rest shows as
  // typed (a stored value after an icon of the skin's own).
  void SetMarkupEnd(std::size_t bytes);
  void SetFont(int index);
  int GetFont() const { return font_; }
  void SetTextColor(std::uint32_t argb);
  std::uint32_t GetTextColor() const { return text_color_; }
  void SetDisabledTextColor(std::uint32_t argb) { disabled_text_color_ = argb; }
  void SetTextStyle(unsigned style);
  unsigned GetTextStyle() const { return text_style_; }
  void SetTextPadding(const Rect& padding);
  const Rect& GetTextPadding() const { return text_padding_; }

  // The target of link `index` of the markup ({a target}), or its text when
  // it names none; empty when there is no such link.
  std::string GetLinkContent(int index) const;

  void SetAttribute(std::string_view name, std::string_view value) override;
  void PaintText(cairo_t* cr) override;
  // Over a link: the hover colour and hand pointer; a click on a link sends
  // "link" with the link's index as wParam.
  void DoEvent(TEventUI& event) override;
  Cursor CursorAt(Point pt) const override;

 protected:
  void DrawLabelText(cairo_t* cr, std::string_view text, std::uint32_t color);
  // Index of the link shown at `pt`, or -1.
  int LinkAt(Point pt) const;
  void SetHotLink(int index);

  int font_ = -1;
  std::uint32_t text_color_ = 0;
  std::uint32_t disabled_text_color_ = 0;
  unsigned text_style_;
  Rect text_padding_;
  bool show_html_ = false;
  std::size_t markup_end_ = std::string_view::npos;
  int hot_link_ = -1;  // kAllLinks while a link-styled button is hot
  int pressed_link_ = -1;
};

// A label whose text wraps over several lines.
class CTextUI : public CLabelUI {
 public:
  CTextUI();
  std::string_view GetClass() const override;
};

}  // namespace tellaro::kit
