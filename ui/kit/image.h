#pragma once

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tellaro::kit {

// A decoded image ready for Cairo (premultiplied ARGB).
class Image {
 public:
  // `scale`: pixels per logical pixel (2 for an "@2x" image); sizes are logical.
  explicit Image(cairo_surface_t* surface, int scale = 1);
  ~Image();
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  cairo_surface_t* surface() const { return surface_; }
  int width() const;
  int height() const;

 private:
  cairo_surface_t* surface_;
  int scale_;
};

// Decodes PNG, BMP and the other formats gdk-pixbuf knows. Pixels whose colour
// equals `mask` (an 0xAARRGGBB value, alpha ignored; 0 for none) become
// transparent, which is how the layouts key out magenta in bitmaps.
std::unique_ptr<Image> DecodeImage(std::string_view bytes, std::uint32_t mask);

// Pixels per logical pixel of the screen (1, or 2 on a high-density
// screen). At 2 an image "name@2x.ext" is used for "name.ext" when the
// resources hold one. Process-wide; set by the backend at start-up.
void SetImageScale(int scale);
int GetImageScale();

// Images of one window, loaded from the resources on first use.
class ImageCache {
 public:
  // Nothing when the entry is missing or undecodable (a miss is remembered).
  const Image* Get(std::string_view file, std::uint32_t mask = 0);

 private:
  std::unordered_map<std::string, std::unique_ptr<Image>> images_;
};

}  // namespace tellaro::kit
