/*
 * Turns a progress bar into a draggable slider: the thumb is placed from the value, and ValueAt
 * maps a pointer back to a value by inverting that placement. Press, move and release drive
 * dragging_, the value following the pointer and "valuechanged" going out on release; the wheel
 * and arrow keys move by step_ and notify at once.
 */
#include "ui/kit/slider.h"

#include <algorithm>

#include "ui/kit/attribute_values.h"
#include "ui/kit/text_painter.h"

namespace tellaro::kit {

std::string_view CSliderUI::GetClass() const { return "SliderUI"; }

Rect CSliderUI::GetThumbRect() const {
  const double part = max_ > min_ ? static_cast<double>(value_ - min_) / (max_ - min_) : 0.0;
  if (horizontal_) {
    // The thumb travels over the width minus its own size: on a 110-pixel bar a 10-pixel thumb at
    // the midway value has its left edge 50 pixels in.
    int left = pos_.left + static_cast<int>((pos_.Width() - thumb_size_.cx) * part);
    int top = pos_.top + (pos_.Height() - thumb_size_.cy) / 2;
    return {left, top, left + thumb_size_.cx, top + thumb_size_.cy};
  }
  // Vertical sliders grow upward, so the minimum puts the thumb at the bottom.
  int top = pos_.bottom - thumb_size_.cy - static_cast<int>((pos_.Height() - thumb_size_.cy) * part);
  int left = pos_.left + (pos_.Width() - thumb_size_.cx) / 2;
  return {left, top, left + thumb_size_.cx, top + thumb_size_.cy};
}

int CSliderUI::ValueAt(Point pt) const {
  double part;
  if (horizontal_) {
    // At least one pixel, so a bar no larger than its thumb does not divide by zero.
    const int span = std::max(1, pos_.Width() - thumb_size_.cx);
    // The pointer is taken as the thumb's centre: with span 100, a 10-pixel thumb and range 0..10,
    // a click 55 pixels in gives (55 - 5) / 100 = 0.5 and value 5 after rounding.
    part = static_cast<double>(pt.x - pos_.left - thumb_size_.cx / 2) / span;
  } else {
    const int span = std::max(1, pos_.Height() - thumb_size_.cy);
    part = static_cast<double>(pos_.bottom - pt.y - thumb_size_.cy / 2) / span;
  }
  part = std::clamp(part, 0.0, 1.0);
  return min_ + static_cast<int>(part * (max_ - min_) + 0.5);
}

void CSliderUI::DoEvent(TEventUI& event) {
  switch (event.Type) {
    case UiEvent::kButtonDown:
    case UiEvent::kDblClick:
      if (enabled_) {
        // A press jumps the value to the pointer and starts a drag; nothing is sent until the
        // button is released.
        dragging_ = true;
        SetValue(ValueAt(event.ptMouse));
      }
      return;
    case UiEvent::kMouseMove:
      if (dragging_) SetValue(ValueAt(event.ptMouse));
      return;
    case UiEvent::kButtonUp:
      if (dragging_) {
        dragging_ = false;
        SetValue(ValueAt(event.ptMouse));
        Invalidate();
        Notify("valuechanged");
      }
      return;
    case UiEvent::kScrollWheel:
      if (enabled_) {
        SetValue(value_ + (event.wheelDelta > 0 ? step_ : -step_));
        Notify("valuechanged");
      }
      return;
    case UiEvent::kKeyDown:
      if (enabled_ && (event.chKey == VK_LEFT || event.chKey == VK_DOWN || event.chKey == VK_RIGHT ||
                       event.chKey == VK_UP)) {
        // Right and Up add a step, Left and Down take one away; other keys go to the progress bar.
        SetValue(value_ + (event.chKey == VK_RIGHT || event.chKey == VK_UP ? step_ : -step_));
        Notify("valuechanged");
        return;
      }
      CProgressUI::DoEvent(event);
      return;
    case UiEvent::kMouseEnter:
    case UiEvent::kMouseLeave:
      hot_ = event.Type == UiEvent::kMouseEnter;
      Invalidate();
      return;
    default:
      CProgressUI::DoEvent(event);
  }
}

void CSliderUI::SetAttribute(std::string_view name, std::string_view value) {
  if (name == "thumbimage") SetThumbImage(value);
  else if (name == "thumbhotimage") thumb_hot_image_ = std::string(value);
  else if (name == "thumbpushedimage") thumb_pushed_image_ = std::string(value);
  else if (name == "thumbsize") thumb_size_ = ParseSize(value);
  else if (name == "step") step_ = std::max(1, ParseInt(value, 1));
  else CProgressUI::SetAttribute(name, value);
}

void CSliderUI::PaintStatusImage(cairo_t* cr) {
  CProgressUI::PaintStatusImage(cr);
  Rect thumb = GetThumbRect();
  // Thumb images are tried pushed while dragging, then hot, then normal, then a flat fill; all are
  // painted after the bar's fill so the thumb lies on top.
  bool drawn = (dragging_ && DrawImage(cr, thumb_pushed_image_, thumb)) ||
               (hot_ && DrawImage(cr, thumb_hot_image_, thumb)) || DrawImage(cr, thumb_image_, thumb);
  if (!drawn) {
    SetSourceColor(cr, 0xFF3196D1);
    cairo_rectangle(cr, thumb.left, thumb.top, thumb.Width(), thumb.Height());
    cairo_fill(cr);
  }
}

}  // namespace tellaro::kit
