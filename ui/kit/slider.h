#pragma once

#include <string>

#include "ui/kit/progress.h"

namespace tellaro::kit {

// A progress bar with a thumb the user drags; "valuechanged" when the user
// lets go (or turns the wheel). Values set by code send nothing.
class CSliderUI : public CProgressUI {
 public:
  std::string_view GetClass() const override;

  void SetThumbImage(std::string_view image) { thumb_image_ = std::string(image); }
  Size GetThumbSize() const { return thumb_size_; }
  Rect GetThumbRect() const;

  void DoEvent(TEventUI& event) override;
  bool IsTabStop() const override { return true; }
  void SetAttribute(std::string_view name, std::string_view value) override;
  void PaintStatusImage(cairo_t* cr) override;

 private:
  int ValueAt(Point pt) const;

  Size thumb_size_{10, 10};
  int step_ = 1;
  std::string thumb_image_;
  std::string thumb_hot_image_;
  std::string thumb_pushed_image_;
  bool hot_ = false;
  bool dragging_ = false;
};

}  // namespace tellaro::kit
