#pragma once

#include <pango/pango.h>

#include <string>

namespace tellaro::kit {

// A font as a layout's Font element declares it; size in pixels.
struct FontInfo {
  std::string face = "Sans";
  int size = 13;
  bool bold = false;
  bool underline = false;
  bool italic = false;
};

// The face is tried first; fontconfig supplies fallbacks (CJK included) for
// faces and characters this system lacks. The caller frees the result.
PangoFontDescription* MakeFontDescription(const FontInfo& font);

}  // namespace tellaro::kit
