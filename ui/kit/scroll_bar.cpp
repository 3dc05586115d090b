/*
 * Works out where a vertical scroll bar's thumb sits and paints the track and thumb, using the
 * style's images where they draw and flat fills otherwise.
 */
#include "ui/kit/scroll_bar.h"

#include <algorithm>

#include "ui/kit/attribute_values.h"
#include "ui/kit/control.h"
#include "ui/kit/text_painter.h"

namespace tellaro::kit {

void ScrollBarStyle::Apply(std::string_view list) {
  for (auto& [name, value] : ParseAttributeList(list)) {
    // The width is kept within 2 to 64 pixels; the image names are copied as given.
    if (name == "width") width = std::clamp(ParseInt(value, width), 2, 64);
    else if (name == "bknormalimage") track_image = value;
    else if (name == "thumbnormalimage") thumb_image = value;
    else if (name == "thumbhotimage") thumb_hot_image = value;
    else if (name == "thumbpushedimage") thumb_pushed_image = value;
  }
}

namespace {

constexpr int kMinThumb = 16;

}  // namespace

Rect ScrollThumbRect(const Rect& bar, int range, int pos) {
  const int view = bar.Height();
  if (view <= 0 || range < 0) return {};
  // Example: a 200-pixel view over content 300 pixels longer gives 200 * 200 / 500 = 80 pixels of
  // thumb; the product is taken in long long so it cannot overflow int.
  int thumb = static_cast<int>(static_cast<long long>(view) * view / (view + range));
  thumb = std::min(std::max(thumb, kMinThumb), view);
  // Continuing the example, pos 150 of 300 puts the top (200 - 80) * 150 / 300 = 60 pixels down;
  // with no range the thumb starts at the bar's top.
  const int top =
      bar.top + (range > 0 ? static_cast<int>(static_cast<long long>(view - thumb) * std::clamp(pos, 0, range) / range)
                           : 0);
  return {bar.left, top, bar.right, top + thumb};
}

void PaintScrollBar(cairo_t* cr, CControlUI& control, const ScrollBarStyle& style, const Rect& bar, int range,
                    int pos, bool hot, bool pushed) {
  if (!control.DrawImage(cr, style.track_image, bar)) {
    SetSourceColor(cr, 0x14000000);
    cairo_rectangle(cr, bar.left, bar.top, bar.Width(), bar.Height());
    cairo_fill(cr);
  }
  const Rect thumb = ScrollThumbRect(bar, range, pos);
  // The pushed image is preferred while pushed, the hot image while hot or pushed, each only when
  // named; otherwise the normal thumb image.
  const std::string& image = pushed && !style.thumb_pushed_image.empty()           ? style.thumb_pushed_image
                             : (hot || pushed) && !style.thumb_hot_image.empty() ? style.thumb_hot_image
                                                                                   : style.thumb_image;
  if (!control.DrawImage(cr, image, thumb)) {
    SetSourceColor(cr, hot || pushed ? 0xC0606060 : 0x90808080);
    // The flat thumb is inset one pixel on each side of the track.
    cairo_rectangle(cr, thumb.left + 1, thumb.top, thumb.Width() - 2, thumb.Height());
    cairo_fill(cr);
  }
}

}  // namespace tellaro::kit
