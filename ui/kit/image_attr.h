#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "ui/kit/geometry.h"

namespace tellaro::kit {

class ImageCache;

// An image reference as layouts write it: either a bare file name or
// "file='x.png' source='l,t,r,b' corner='l,t,r,b' dest='l,t,r,b' mask='#FFFF00FF' fade='255'
// xtiled='true' ytiled='true' hole='true'".
struct ImageAttr {
  std::string file;
  Rect source;  // part of the image; empty = whole image
  Rect corner;  // fixed edges when stretching (nine-slice)
  Rect dest;    // relative to the control; empty = whole control
  std::uint32_t mask = 0;
  int fade = 255;
  bool xtiled = false;
  bool ytiled = false;
  bool hole = false;  // leave the centre of a nine-slice empty
};

ImageAttr ParseImageAttr(std::string_view text);

// Paints `text`'s image into `area` (the control's rectangle). Returns false
// when the image is missing.
bool DrawImage(cairo_t* cr, ImageCache& cache, const Rect& area, std::string_view text);
void DrawImage(cairo_t* cr, cairo_surface_t* image, const Rect& dest, const Rect& source, const Rect& corner,
               double alpha, bool xtiled, bool ytiled, bool hole);

}  // namespace tellaro::kit
