/*
 * Holds a value clamped between a minimum and a maximum and paints the bar up to it, left to right
 * or bottom to top, with a fore image or colour. Each range setter re-clamps the value through
 * SetValue, so min <= value <= max holds after every call.
 */
#include "ui/kit/progress.h"

#include <algorithm>

#include "ui/kit/attribute_values.h"
#include "ui/kit/text_painter.h"

namespace tellaro::kit {

std::string_view CProgressUI::GetClass() const { return "ProgressUI"; }

void CProgressUI::SetMinValue(int value) {
  min_ = value;
  // Raising the minimum above the maximum drags the maximum up with it, so the range is never
  // inverted.
  if (max_ < min_) max_ = min_;
  SetValue(value_);
  Invalidate();
}

void CProgressUI::SetMaxValue(int value) {
  max_ = std::max(value, min_);
  SetValue(value_);
  Invalidate();
}

void CProgressUI::SetValue(int value) {
  value = std::clamp(value, min_, max_);
  if (value == value_) return;
  value_ = value;
  Invalidate();
}

void CProgressUI::SetForeImage(std::string_view image) {
  fore_image_ = std::string(image);
  Invalidate();
}

void CProgressUI::SetAttribute(std::string_view name, std::string_view value) {
  if (name == "min") SetMinValue(ParseInt(value));
  else if (name == "max") SetMaxValue(ParseInt(value));
  else if (name == "value") SetValue(ParseInt(value));
  else if (name == "hor") horizontal_ = ParseBool(value);
  else if (name == "foreimage") SetForeImage(value);
  else if (name == "forecolor") fore_color_ = ParseColor(value);
  else if (name == "isstretchfore") return;
  else CLabelUI::SetAttribute(name, value);
}

Rect CProgressUI::FilledRect() const {
  Rect r = pos_;
  // Equal minimum and maximum fill nothing: a zero-width rect at the left edge.
  if (max_ <= min_) return {r.left, r.top, r.left, r.bottom};
  // Example: min 0, max 200, value 50 on a 100-pixel horizontal bar gives part 0.25 and right =
  // left + 25.
  const double part = static_cast<double>(value_ - min_) / (max_ - min_);
  if (horizontal_) r.right = r.left + static_cast<int>(r.Width() * part);
  else r.top = r.bottom - static_cast<int>(r.Height() * part);
  return r;
}

void CProgressUI::PaintStatusImage(cairo_t* cr) {
  Rect filled = FilledRect();
  if (filled.IsEmpty()) return;
  cairo_save(cr);
  cairo_rectangle(cr, filled.left, filled.top, filled.Width(), filled.Height());
  cairo_clip(cr);
  // The image is clipped to the filled part; the colour fills it only when no image drew and the
  // colour is nonzero.
  if (!DrawImage(cr, fore_image_) && fore_color_) {
    SetSourceColor(cr, fore_color_);
    cairo_paint(cr);
  }
  cairo_restore(cr);
}

}  // namespace tellaro::kit
