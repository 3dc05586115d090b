#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "ui/kit/font.h"
#include "ui/kit/geometry.h"

namespace tellaro::kit {

class ImageCache;

enum TextStyle : unsigned {
  kTextLeft = 0x00,
  kTextCenter = 0x01,
  kTextRight = 0x02,
  kTextTop = 0x00,
  kTextVCenter = 0x04,
  kTextBottom = 0x08,
  kTextSingleLine = 0x10,
  kTextEndEllipsis = 0x20,
  kTextWordBreak = 0x40,
  // A single line too wide for its place is drawn smaller, down to 40 % of
  // its size, before it is cut with an ellipsis: a number stays whole.
  kTextShrinkToFit = 0x80,
};

inline constexpr int kAllLinks = -2;

struct TextRequest {
  std::string_view text;
  std::uint32_t color = 0xFF000000;
  std::uint32_t link_color = 0xFF0000FF;
  std::uint32_t link_hover_color = 0;  // 0: links keep link_color under the mouse
  int hot_link = -1;                   // index of the link under the mouse, or kAllLinks
  unsigned style = kTextLeft | kTextVCenter | kTextSingleLine;
  bool markup = false;
  std::size_t markup_end = std::string_view::npos;  // bytes of `text` read as markup; the rest shows as typed
  int font = -1;  // index into the window's fonts; -1: default font
};

// Fonts of one window; index -1 or an unknown index means the default font.
class FontTable {
 public:
  void Add(int id, const FontInfo& font, bool is_default);
  const FontInfo& Get(int id) const;
  int Count() const { return static_cast<int>(fonts_.size()); }

 private:
  std::vector<FontInfo> fonts_;
  FontInfo default_;
  int default_id_ = -1;
};

// Lays out and paints text (plain or markup) inside `rect`.
void DrawText(cairo_t* cr, const FontTable& fonts, ImageCache& images, const Rect& rect, const TextRequest& request);

// Index of the markup link ({a}..{/a}, counted from 0) that `request` shows
// at `pt` when drawn inside `rect`, or -1.
int FindLinkAt(const FontTable& fonts, ImageCache& images, const Rect& rect, const TextRequest& request, Point pt);

// Width in pixels of plain `text` in font `font`.
int MeasureTextWidth(cairo_t* cr, const FontTable& fonts, std::string_view text, int font);

// Character position (counted in characters) nearest to `x` pixels from the
// start of plain single-line `text` in font `font`.
std::size_t CharIndexAt(const FontTable& fonts, std::string_view text, int font, int x);

void SetSourceColor(cairo_t* cr, std::uint32_t argb);

}  // namespace tellaro::kit
