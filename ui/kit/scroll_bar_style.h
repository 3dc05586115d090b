#pragma once

#include <string>
#include <string_view>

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

}  // namespace tellaro::kit
