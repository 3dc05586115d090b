/*
 * Lays out and paints label text with Pango on a cairo context, taking fonts by id from a
 * FontTable. With markup on, the text is parsed into spans that become Pango attributes, and into
 * inline boxes reserved with shape attributes where images are drawn after the text. DrawText and
 * FindLinkAt share LayOut, so a hit test uses the geometry that was painted; MeasureTextWidth and
 * CharIndexAt build plain single-font layouts.
 */
#include "ui/kit/text_painter.h"

#include <pango/pangocairo.h>

#include <algorithm>

#include "ui/kit/image.h"
#include "ui/kit/image_attr.h"
#include "ui/kit/markup.h"

namespace tellaro::kit {
namespace {

guint16 Channel(std::uint32_t argb, int shift) {
  // Widens an 8-bit channel to Pango's 16 bits: 0xFF * 257 = 0xFFFF and 0x80 * 257 = 0x8080.
  return static_cast<guint16>(((argb >> shift) & 0xFF) * 257);
}

void Insert(PangoAttrList* list, PangoAttribute* attr, std::size_t begin, std::size_t end) {
  // Offsets are bytes in the layout's text; the list takes ownership of attr.
  attr->start_index = static_cast<guint>(begin);
  attr->end_index = static_cast<guint>(end);
  pango_attr_list_insert(list, attr);
}

struct PlacedImage {
  std::size_t offset;
  const Image* image;
  Rect dest;  // inside the inline box
};

}  // namespace

void FontTable::Add(int id, const FontInfo& font, bool is_default) {
  // A negative id appends; ids of 64 and up are ignored, and gaps left by a high id hold
  // default-constructed fonts.
  if (id < 0) id = Count();
  if (id >= 64) return;
  if (id >= Count()) fonts_.resize(static_cast<std::size_t>(id) + 1);
  fonts_[static_cast<std::size_t>(id)] = font;
  // The first font added becomes the default until one is added with is_default.
  if (is_default || default_id_ < 0) {
    default_id_ = id;
    default_ = font;
  }
}

const FontInfo& FontTable::Get(int id) const {
  if (id >= 0 && id < Count()) return fonts_[static_cast<std::size_t>(id)];
  return default_;
}

void SetSourceColor(cairo_t* cr, std::uint32_t argb) {
  // Colours are ARGB with alpha in the top byte, so 0x80FF0000 is red at about half opacity.
  cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                        ((argb >> 24) & 0xFF) / 255.0);
}

int MeasureTextWidth(cairo_t* cr, const FontTable& fonts, std::string_view text, int font) {
  if (text.empty()) return 0;
  // One line, no width limit and no markup, so the result is the natural pixel width.
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* desc = MakeFontDescription(fonts.Get(font));
  pango_layout_set_font_description(layout, desc);
  pango_font_description_free(desc);
  pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
  int w = 0, h = 0;
  pango_layout_get_pixel_size(layout, &w, &h);
  g_object_unref(layout);
  return w;
}

namespace {

// Text laid out inside a rectangle: where it starts and what it holds.
struct TextLayout {
  PangoLayout* layout = nullptr;
  double x = 0;
  double y = 0;
  std::vector<PlacedImage> placed;
  // Kept after layout because FindLinkAt reads its spans to map a hit index to a link.
  MarkupText markup;

  TextLayout() = default;
  TextLayout(const TextLayout&) = delete;
  TextLayout& operator=(const TextLayout&) = delete;
  ~TextLayout() {
    if (layout) g_object_unref(layout);
  }
};

void LayOut(TextLayout& out, cairo_t* cr, const FontTable& fonts, ImageCache& images, const Rect& rect,
            const TextRequest& req) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  out.layout = layout;
  const FontInfo& base = fonts.Get(req.font);
  PangoFontDescription* desc = MakeFontDescription(base);
  pango_layout_set_font_description(layout, desc);
  pango_font_description_free(desc);

  PangoAttrList* attrs = pango_attr_list_new();
  // The base font's underline covers the whole text; span attributes are added on top.
  if (base.underline) Insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE), 0, G_MAXUINT);
  if (req.markup) {
    out.markup = ParseMarkup(req.text, req.markup_end);
    const MarkupText& m = out.markup;
    pango_layout_set_text(layout, m.text.c_str(), static_cast<int>(m.text.size()));
    for (const MarkupText::Span& s : m.spans) {
      if (s.font >= 0) {
        PangoFontDescription* fd = MakeFontDescription(fonts.Get(s.font));
        Insert(attrs, pango_attr_font_desc_new(fd), s.begin, s.end);
        pango_font_description_free(fd);
        if (fonts.Get(s.font).underline) Insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE), s.begin, s.end);
      }
      const bool link = s.link >= 0;
      if (s.bold) Insert(attrs, pango_attr_weight_new(PANGO_WEIGHT_BOLD), s.begin, s.end);
      if (s.italic) Insert(attrs, pango_attr_style_new(PANGO_STYLE_ITALIC), s.begin, s.end);
      if (s.underline || link) Insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE), s.begin, s.end);
      std::uint32_t color = s.color;
      // An explicit span colour wins; otherwise a link takes the hover colour when it is the hot
      // link (or all links are hot) and a hover colour is set, else the plain link colour.
      if (!color && link) color = (s.link == req.hot_link || req.hot_link == kAllLinks) && req.link_hover_color ? req.link_hover_color : req.link_color;
      if (color) {
        Insert(attrs, pango_attr_foreground_new(Channel(color, 16), Channel(color, 8), Channel(color, 0)), s.begin,
               s.end);
      }
    }
    for (const MarkupText::Inline& in : m.inlines) {
      // A space box is one pixel high and in.space wide; an image box takes dest's right and
      // bottom, so an offset dest also reserves its margin.
      int w = in.space, h = 1;
      if (!in.image.empty()) {
        ImageAttr attr = ParseImageAttr(in.image);
        const Image* image = images.Get(attr.file, attr.mask);
        // An image that fails to load reserves no box and is not drawn.
        if (!image) continue;
        Rect dest = attr.dest.IsEmpty() ? Rect{0, 0, image->width(), image->height()} : attr.dest;
        w = dest.right;
        h = dest.bottom;
        out.placed.push_back({in.offset, image, dest});
      }
      // The box rises four fifths of its height above the baseline and covers the three bytes at
      // the offset.
      PangoRectangle logical{0, -h * PANGO_SCALE * 4 / 5, w * PANGO_SCALE, h * PANGO_SCALE};
      Insert(attrs, pango_attr_shape_new(&logical, &logical), in.offset, in.offset + 3);
    }
  } else {
    pango_layout_set_text(layout, req.text.data(), static_cast<int>(req.text.size()));
  }
  pango_layout_set_attributes(layout, attrs);
  pango_attr_list_unref(attrs);
  if ((req.style & kTextShrinkToFit) && !(req.style & kTextWordBreak)) {
    PangoAttrList* base_attrs = pango_attr_list_ref(pango_layout_get_attributes(layout));
    int natural = 0, height = 0;
    pango_layout_get_pixel_size(layout, &natural, &height);
    // Hinted glyphs do not scale exactly, so the size steps down until it fits.
    constexpr double kSmallest = 0.4;
    // Starts at the width ratio, so a 100-pixel rect over 200-pixel text gives 0.5, then shrinks
    // by 5% per try; at 0.4 the loop stops even if the text is still too wide, and the ellipsis
    // below cuts the rest.
    double scale = std::max(kSmallest, static_cast<double>(rect.Width()) / std::max(natural, 1));
    while (natural > rect.Width()) {
      // Each try copies the unscaled list, so scales replace each other instead of compounding.
      PangoAttrList* scaled = pango_attr_list_copy(base_attrs);
      Insert(scaled, pango_attr_scale_new(scale), 0, G_MAXUINT);
      pango_layout_set_attributes(layout, scaled);
      pango_attr_list_unref(scaled);
      pango_layout_get_pixel_size(layout, &natural, &height);
      if (scale <= kSmallest) break;
      scale = std::max(kSmallest, scale * 0.95);
    }
    pango_attr_list_unref(base_attrs);
  }

  // Word break wraps within the rect's width; ellipsis or shrink-to-fit cuts the end of the line;
  // otherwise the width is unset and the line runs unbounded.
  pango_layout_set_width(layout, rect.Width() * PANGO_SCALE);
  if (req.style & kTextWordBreak) {
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  } else if (req.style & (kTextEndEllipsis | kTextShrinkToFit)) {
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
  } else {
    pango_layout_set_width(layout, -1);
  }
  int text_w = 0, text_h = 0;
  pango_layout_get_pixel_size(layout, &text_w, &text_h);
  PangoAlignment align = (req.style & kTextCenter) ? PANGO_ALIGN_CENTER
                         : (req.style & kTextRight) ? PANGO_ALIGN_RIGHT
                                                    : PANGO_ALIGN_LEFT;
  pango_layout_set_alignment(layout, align);
  double x = rect.left;
  // Pango aligns only within a set width, so an unbounded line is placed by hand from its measured
  // width.
  if (pango_layout_get_width(layout) < 0) {
    if (req.style & kTextCenter) x = rect.left + (rect.Width() - text_w) / 2.0;
    else if (req.style & kTextRight) x = rect.right - text_w;
  }
  double y = rect.top;
  if (req.style & kTextVCenter) y = rect.top + (rect.Height() - text_h) / 2.0;
  else if (req.style & kTextBottom) y = rect.bottom - text_h;
  // Truncated to whole pixels so the text and the inline images share one origin.
  out.x = static_cast<double>(static_cast<int>(x));
  out.y = static_cast<double>(static_cast<int>(y));
}

}  // namespace

void DrawText(cairo_t* cr, const FontTable& fonts, ImageCache& images, const Rect& rect, const TextRequest& req) {
  if (req.text.empty() || rect.IsEmpty()) return;
  TextLayout t;
  LayOut(t, cr, fonts, images, rect, req);
  cairo_save(cr);
  // Clipped to rect, so text and images past it are cut off.
  cairo_rectangle(cr, rect.left, rect.top, rect.Width(), rect.Height());
  cairo_clip(cr);
  SetSourceColor(cr, req.color);
  cairo_move_to(cr, t.x, t.y);
  pango_cairo_show_layout(cr, t.layout);
  for (const PlacedImage& p : t.placed) {
    PangoRectangle pos;
    pango_layout_index_to_pos(t.layout, static_cast<int>(p.offset), &pos);
    int left = static_cast<int>(t.x) + pos.x / PANGO_SCALE;
    // Images are centred on their line: a 20-pixel line and a 16-pixel dest put the image 2 pixels
    // below the line top.
    int top = static_cast<int>(t.y) + pos.y / PANGO_SCALE + (pos.height / PANGO_SCALE - p.dest.bottom) / 2;
    Rect dest = p.dest.Offset(left, top);
    DrawImage(cr, p.image->surface(), dest, {0, 0, p.image->width(), p.image->height()}, {}, 1.0, false, false,
              false);
  }
  cairo_restore(cr);
}

std::size_t CharIndexAt(const FontTable& fonts, std::string_view text, int font, int x) {
  if (text.empty() || x <= 0) return 0;
  // The 1x1 surface only supplies a cairo context to measure with.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cr = cairo_create(surface);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* desc = MakeFontDescription(fonts.Get(font));
  pango_layout_set_font_description(layout, desc);
  pango_font_description_free(desc);
  pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
  int index = 0, trailing = 0;
  pango_layout_xy_to_index(layout, x * PANGO_SCALE, 0, &index, &trailing);
  // `trailing` counts the characters past `index` the point is nearer to.
  const char* at = text.data() + index;
  // Returns characters, not bytes: a point in the right half of "b" in "abc" gives index 1 and
  // trailing 1, so 2.
  std::size_t chars = static_cast<std::size_t>(g_utf8_pointer_to_offset(text.data(), at)) +
                      static_cast<std::size_t>(trailing);
  g_object_unref(layout);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return chars;
}

int FindLinkAt(const FontTable& fonts, ImageCache& images, const Rect& rect, const TextRequest& req, Point pt) {
  if (!req.markup || req.text.empty() || !rect.Contains(pt)) return -1;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cr = cairo_create(surface);
  int link = -1;
  {
    TextLayout t;
    LayOut(t, cr, fonts, images, rect, req);
    int index = 0, trailing = 0;
    // The point is shifted into layout coordinates; a point outside the text makes the call return
    // false and leaves the result -1.
    if (!t.markup.links.empty() &&
        pango_layout_xy_to_index(t.layout, static_cast<int>((pt.x - t.x) * PANGO_SCALE),
                                 static_cast<int>((pt.y - t.y) * PANGO_SCALE), &index, &trailing)) {
      for (const MarkupText::Span& s : t.markup.spans) {
        // Later spans overwrite earlier ones, so the last span covering the index decides, and a
        // span that is no link yields -1.
        if (static_cast<std::size_t>(index) >= s.begin && static_cast<std::size_t>(index) < s.end) link = s.link;
      }
    }
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return link;
}

}  // namespace tellaro::kit
