/*
 * Turns a FontInfo into a Pango font description that the caller frees, with bold mapped to weight
 * and italic to style.
 */
#include "ui/kit/font.h"

namespace tellaro::kit {

PangoFontDescription* MakeFontDescription(const FontInfo& font) {
  PangoFontDescription* desc = pango_font_description_new();
  // A family list such as "Serif,Sans" lets Pango fall back to Sans.
  std::string family = font.face.empty() ? std::string("Sans") : font.face + ",Sans";
  pango_font_description_set_family(desc, family.c_str());
  pango_font_description_set_absolute_size(desc, static_cast<double>(font.size > 0 ? font.size : 13) * PANGO_SCALE);
  pango_font_description_set_weight(desc, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(desc, font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  return desc;
}

}  // namespace tellaro::kit
