/*
 * Fills a scroll-bar style from an attribute list, keeping the width within 2 to 64 pixels and
 * copying the track and thumb image names; other names are skipped.
 */
#include "ui/kit/scroll_bar_style.h"

#include <algorithm>

#include "ui/kit/attribute_values.h"

namespace tellaro::kit {

void ScrollBarStyle::Apply(std::string_view list) {
  for (auto& [name, value] : ParseAttributeList(list)) {
    if (name == "width") width = std::clamp(ParseInt(value, width), 2, 64);
    else if (name == "bknormalimage") track_image = value;
    else if (name == "thumbnormalimage") thumb_image = value;
    else if (name == "thumbhotimage") thumb_hot_image = value;
    else if (name == "thumbpushedimage") thumb_pushed_image = value;
  }
}

}  // namespace tellaro::kit
