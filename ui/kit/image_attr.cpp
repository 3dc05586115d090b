/*
 * Reads image references written in layouts and paints them with Cairo. The text form of DrawImage
 * parses the attributes, takes the image from the window's cache, and settles the source and
 * destination rectangles. The rectangle form draws either one part or nine corner, edge and centre
 * parts. DrawPart draws each part by clipping to the destination and mapping it back to the source
 * with a pattern matrix.
 */
#include "ui/kit/image_attr.h"

#include "ui/kit/attribute_values.h"
#include "ui/kit/image.h"

namespace tellaro::kit {
namespace {

// Draws source rectangle (sx, sy, sw, sh) of `image` into destination (dx, dy, dw, dh), stretched
// or tiled along each axis, at opacity `alpha`.
void DrawPart(cairo_t* cr, cairo_surface_t* image, double dx, double dy, double dw, double dh, double sx, double sy,
              double sw, double sh, double alpha, bool xtiled, bool ytiled) {
  // Zero or negative parts are skipped, which also keeps the divisions by dw and dh below from
  // dividing by zero.
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
  // Save and restore keep this part's clip and source from reaching the caller's later drawing.
  cairo_save(cr);
  cairo_rectangle(cr, dx, dy, dw, dh);
  cairo_clip(cr);
  cairo_pattern_t* pattern;
  if (xtiled || ytiled) {
    // Sub-surface coordinates are logical: the image's density carries over.
    cairo_surface_t* part = cairo_surface_create_for_rectangle(image, sx, sy, sw, sh);
    pattern = cairo_pattern_create_for_surface(part);
    // The pattern keeps its own reference to the sub-surface, so it can be released here.
    cairo_surface_destroy(part);
    cairo_matrix_t m;
    cairo_matrix_init_identity(&m);
    // Along a tiled axis the scale stays 1, so tiles keep their natural size; an untiled axis is
    // stretched to fill the destination.
    cairo_matrix_scale(&m, xtiled ? 1.0 : sw / dw, ytiled ? 1.0 : sh / dh);
    cairo_matrix_translate(&m, -dx, -dy);
    cairo_pattern_set_matrix(pattern, &m);
    // Repeating the sub-surface alone makes the tiles repeat only the chosen source part.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
  } else {
    pattern = cairo_pattern_create_for_surface(image);
    cairo_matrix_t m;
    cairo_matrix_init_translate(&m, sx, sy);
    // The matrix maps destination points to image points: (dx, dy) goes to (sx, sy). E.g. dest at
    // (10, 20) sized 100x40 from a 50x20 source at (0, 0) maps (60, 40) to (25, 10).
    cairo_matrix_scale(&m, sw / dw, sh / dh);
    cairo_matrix_translate(&m, -dx, -dy);
    cairo_pattern_set_matrix(pattern, &m);
    // PAD extends the image's edge pixels past its bounds, so bilinear sampling at the image
    // border does not fade into transparency.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  }
  // Nearest sampling is used at 1:1 size to keep pixels sharp; any scaling uses bilinear.
  cairo_pattern_set_filter(pattern, (sw == dw && sh == dh) ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_BILINEAR);
  cairo_set_source(cr, pattern);
  cairo_paint_with_alpha(cr, alpha);
  cairo_pattern_destroy(pattern);
  cairo_restore(cr);
}

}  // namespace

// A later duplicate attribute overrides an earlier one, and unknown names are ignored.
ImageAttr ParseImageAttr(std::string_view text) {
  ImageAttr attr;
  // Text without '=' is taken whole as a file name.
  if (text.find('=') == std::string_view::npos) {
    attr.file = std::string(text);
    return attr;
  }
  for (auto& [name, value] : ParseAttributeList(text)) {
    if (name == "file" || name == "res") attr.file = value;
    else if (name == "source") attr.source = ParseRect(value);
    else if (name == "corner") attr.corner = ParseRect(value);
    else if (name == "dest") attr.dest = ParseRect(value);
    else if (name == "mask") attr.mask = ParseColor(value);
    else if (name == "fade") attr.fade = ParseInt(value, 255);
    else if (name == "xtiled") attr.xtiled = ParseBool(value);
    else if (name == "ytiled") attr.ytiled = ParseBool(value);
    else if (name == "hole") attr.hole = ParseBool(value);
  }
  return attr;
}

void DrawImage(cairo_t* cr, cairo_surface_t* image, const Rect& dest, const Rect& source, const Rect& c,
               double alpha, bool xtiled, bool ytiled, bool hole) {
  const double dl = dest.left, dt = dest.top, dw = dest.Width(), dh = dest.Height();
  const double sl = source.left, st = source.top, sw = source.Width(), sh = source.Height();
  // An all-zero corner means no nine-slice, so the source is drawn as one part.
  if (c.left == 0 && c.top == 0 && c.right == 0 && c.bottom == 0) {
    DrawPart(cr, image, dl, dt, dw, dh, sl, st, sw, sh, alpha, xtiled, ytiled);
    return;
  }
  // Nine-slice: corners keep their size, edges stretch in one direction.
  const double xs[4] = {0, static_cast<double>(c.left), dw - c.right, dw};
  // E.g. dest width 100, corner left 10 and right 10, source width 30: xs is {0, 10, 90, 100} and
  // us is {0, 10, 20, 30}, so the middle column stretches 10 source pixels over 80.
  const double ys[4] = {0, static_cast<double>(c.top), dh - c.bottom, dh};
  const double us[4] = {0, static_cast<double>(c.left), sw - c.right, sw};
  const double vs[4] = {0, static_cast<double>(c.top), sh - c.bottom, sh};
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      // With `hole` set, the centre part (row 1, column 1) is skipped.
      if (hole && row == 1 && col == 1) continue;
      // Tiling applies only to the stretchable middle column and row; the corners are always drawn
      // at their own size.
      DrawPart(cr, image, dl + xs[col], dt + ys[row], xs[col + 1] - xs[col], ys[row + 1] - ys[row], sl + us[col],
               st + vs[row], us[col + 1] - us[col], vs[row + 1] - vs[row], alpha, xtiled && col == 1,
               ytiled && row == 1);
    }
  }
}

bool DrawImage(cairo_t* cr, ImageCache& cache, const Rect& area, std::string_view text) {
  if (text.empty()) return false;
  ImageAttr attr = ParseImageAttr(text);
  const Image* image = cache.Get(attr.file, attr.mask);
  if (!image) return false;
  Rect source = attr.source;
  // An empty source means the whole image, and any source is then cut to the image's logical
  // bounds.
  if (source.IsEmpty()) source = {0, 0, image->width(), image->height()};
  source = source.Intersect({0, 0, image->width(), image->height()});
  Rect dest = area;
  if (!attr.dest.IsEmpty()) {
    // A `dest` is relative to the control. Only its right and bottom edges are limited to the
    // area; its left and top come from the offset alone.
    dest = attr.dest.Offset(area.left, area.top);
    dest.right = std::min(dest.right, area.right);
    dest.bottom = std::min(dest.bottom, area.bottom);
  }
  // A missing image gives false, but an empty destination or source paints nothing and still gives
  // true.
  if (dest.IsEmpty() || source.IsEmpty()) return true;
  // fade runs from 0 to 255 and becomes an opacity from 0 to 1; e.g. fade 128 gives about 0.5.
  DrawImage(cr, image->surface(), dest, source, attr.corner, attr.fade / 255.0, attr.xtiled, attr.ytiled,
            attr.hole);
  return true;
}

}  // namespace tellaro::kit
