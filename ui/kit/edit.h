#pragma once

#include <cstddef>
#include <string>

#include "ui/kit/label.h"

namespace tellaro::kit {

// One line of editable text. Typing sends "textchanged" after each change,
// Enter sends "return". Setting the text from code sends nothing.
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
  void SetNormalImage(std::string_view image) { normal_image_ = std::string(image); }
  void SetHotImage(std::string_view image) { hot_image_ = std::string(image); }
  void SetFocusedImage(std::string_view image) { focused_image_ = std::string(image); }

  void DoEvent(TEventUI& event) override;
  void SetAttribute(std::string_view name, std::string_view value) override;
  void PaintStatusImage(cairo_t* cr) override;
  void PaintText(cairo_t* cr) override;

 private:
  std::string Displayed() const;
  void UserEdit(std::string text, std::size_t caret);

  bool password_ = false;
  bool read_only_ = false;
  bool hot_ = false;
  std::size_t max_chars_ = 255;
  std::size_t caret_ = 0;
  std::string normal_image_;
  std::string hot_image_;
  std::string focused_image_;
  std::string disabled_image_;
  std::uint32_t native_bk_color_ = 0;
};

}  // namespace tellaro::kit
