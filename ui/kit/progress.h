#pragma once

#include <string>

#include "ui/kit/label.h"

namespace tellaro::kit {

// A bar filled in proportion to its value between a minimum and a maximum.
class CProgressUI : public CLabelUI {
 public:
  std::string_view GetClass() const override;

  int GetMinValue() const { return min_; }
  void SetMinValue(int value);
  int GetMaxValue() const { return max_; }
  void SetMaxValue(int value);
  int GetValue() const { return value_; }
  // Clamped to the range; repaints on change. Sends nothing.
  virtual void SetValue(int value);
  bool IsHorizontal() const { return horizontal_; }
  void SetForeImage(std::string_view image);

  void SetAttribute(std::string_view name, std::string_view value) override;
  void PaintStatusImage(cairo_t* cr) override;

 protected:
  // The filled part of the bar.
  Rect FilledRect() const;

  int min_ = 0;
  int max_ = 100;
  int value_ = 0;
  bool horizontal_ = true;
  std::string fore_image_;
  std::uint32_t fore_color_ = 0;
};

}  // namespace tellaro::kit
