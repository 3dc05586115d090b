#pragma once

#include <cairo.h>

#include <string>
#include <string_view>

#include "ui/kit/geometry.h"

namespace tellaro::kit {

// The look of a container's vertical scroll bar, from the layout's
// "VScrollBar" default and the container's own vscrollbarstyle: its width and
// the images of the track and the thumb (drawn stretched with their corners).
struct ScrollBarStyle {
  int width = 8;
  std::string track_image;
  std::string thumb_image;
  std::string thumb_hot_image;
  std::string thumb_pushed_image;

  // Applies an attribute list; names it does not know are left alone.
  void Apply(std::string_view list);
};

class CControlUI;

// The thumb inside `bar` for content `range` pixels longer than the view,
// scrolled down by `pos`; its share of the bar is the view's share of the content.
Rect ScrollThumbRect(const Rect& bar, int range, int pos);

// Paints the track and the thumb of `control`'s bar with the style's images,
// or in flat colours where the style names none.
void PaintScrollBar(cairo_t* cr, CControlUI& control, const ScrollBarStyle& style, const Rect& bar, int range,
                    int pos, bool hot, bool pushed);

}  // namespace tellaro::kit
