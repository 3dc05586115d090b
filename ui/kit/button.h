/*
 * Declares the push button. It is a CLabelUI with five state images, hot and pushed text colours,
 * a hot background colour and a default flag, all read from layout attributes, plus the hot,
 * pushed and captured flags that its mouse handling keeps.
 */
#pragma once

#include <string>

#include "ui/kit/label.h"

namespace tellaro::kit {

// A label that reacts to the mouse with state images and sends "click".
class CButtonUI : public CLabelUI {
 public:
  CButtonUI();
  std::string_view GetClass() const override;

  void SetNormalImage(std::string_view image);
  const std::string& GetNormalImage() const { return normal_image_; }
  void SetHotImage(std::string_view image);
  void SetPushedImage(std::string_view image);
  void SetFocusedImage(std::string_view image);
  void SetDisabledImage(std::string_view image);
  bool IsHot() const { return hot_; }
  bool IsPushed() const { return pushed_; }
  // The button Enter presses in its panel (layout attribute default="true").
  bool IsDefault() const { return default_; }
  // Buttons always take tab focus, so Space and Return can reach them.
  bool IsTabStop() const override { return true; }

  bool Activate() override;
  void DoEvent(TEventUI& event) override;
  void SetAttribute(std::string_view name, std::string_view value) override;
  void PaintStatusImage(cairo_t* cr) override;
  void PaintText(cairo_t* cr) override;

 protected:
  std::string normal_image_;
  std::string hot_image_;
  std::string pushed_image_;
  std::string focused_image_;
  std::string disabled_image_;
  std::uint32_t hot_text_color_ = 0;
  std::uint32_t pushed_text_color_ = 0;
  std::uint32_t hot_bk_color_ = 0;
  // Set on mouse enter and cleared on leave; it picks the hot image and colours.
  bool hot_ = false;
  bool pushed_ = false;
  // Set by a press on the button and cleared on release, so moves and the release keep being
  // followed even outside the button.
  bool captured_ = false;
  bool default_ = false;
};

}  // namespace tellaro::kit
