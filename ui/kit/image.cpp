/*
 * Turns encoded image bytes into Cairo surfaces and caches them per window. DecodeImage reads the
 * bytes with gdk-pixbuf and copies the pixels into a premultiplied ARGB32 surface, clearing the
 * key colour on the way. Image owns that surface and sets its device scale, so sizes and drawing
 * use logical pixels. ImageCache first tries a denser "@2x" resource when the process-wide scale
 * is 2, and it remembers results, misses included, under a key of file, mask and scale.
 */
#include "ui/kit/image.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <atomic>

#include "ui/kit/resources.h"

namespace tellaro::kit {

namespace {

std::atomic<int> g_image_scale{1};

}  // namespace

// Any value of 2 or more is stored as 2, and anything else as 1; e.g. 3 stores 2 and 0 stores 1.
void SetImageScale(int scale) { g_image_scale.store(scale >= 2 ? 2 : 1); }
int GetImageScale() { return g_image_scale.load(); }

// The device scale makes Cairo draw a 2x surface at half its pixel size, so callers work in
// logical units.
Image::Image(cairo_surface_t* surface, int scale) : surface_(surface), scale_(scale > 1 ? scale : 1) {
  cairo_surface_set_device_scale(surface_, scale_, scale_);
}
// The Image holds one surface reference and drops it here; callers that keep the surface longer
// must take their own reference.
Image::~Image() { cairo_surface_destroy(surface_); }
// The result is in logical pixels; e.g. a 64-pixel-wide surface at scale 2 reports 32.
int Image::width() const { return cairo_image_surface_get_width(surface_) / scale_; }
int Image::height() const { return cairo_image_surface_get_height(surface_) / scale_; }

std::unique_ptr<Image> DecodeImage(std::string_view bytes, std::uint32_t mask) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  bool ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), nullptr);
  // Close runs even after a failed write so the loader finishes; the decode counts only when both
  // calls succeed.
  ok = gdk_pixbuf_loader_close(loader, nullptr) && ok;
  GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  // The copy loop reads one byte per channel and takes the first three bytes as red, green and
  // blue, so only 8-bit RGB pixbufs are accepted.
  if (!pixbuf || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB) {
    g_object_unref(loader);
    return nullptr;
  }
  const int w = gdk_pixbuf_get_width(pixbuf);
  const int h = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
  const int src_stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* src = gdk_pixbuf_read_pixels(pixbuf);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    g_object_unref(loader);
    return nullptr;
  }
  // Direct writes to the pixel data must be bracketed by flush before and mark_dirty after, so
  // Cairo does not use stale cached data.
  cairo_surface_flush(surface);
  unsigned char* dst = cairo_image_surface_get_data(surface);
  const int dst_stride = cairo_image_surface_get_stride(surface);
  // Only the RGB part of the mask is compared; its alpha byte is dropped.
  const std::uint32_t key = mask & 0x00FFFFFFu;
  for (int y = 0; y < h; ++y) {
    const guchar* s = src + static_cast<std::ptrdiff_t>(y) * src_stride;
    // Cairo ARGB32 pixels are native-endian 32-bit words, so building each one as a uint32 puts
    // the channels in the right bytes on any byte order.
    auto* d = reinterpret_cast<std::uint32_t*>(dst + static_cast<std::ptrdiff_t>(y) * dst_stride);
    for (int x = 0; x < w; ++x, s += channels) {
      std::uint32_t r = s[0], g = s[1], b = s[2];
      std::uint32_t a = alpha ? s[3] : 255u;
      if (mask != 0 && ((r << 16) | (g << 8) | b) == key) a = 0;
      // Cairo needs premultiplied colour; e.g. red 200 at alpha 128 is stored as 200*128/255 =
      // 100.
      d[x] = (a << 24) | ((r * a / 255) << 16) | ((g * a / 255) << 8) | (b * a / 255);
    }
  }
  cairo_surface_mark_dirty(surface);
  g_object_unref(loader);
  return std::make_unique<Image>(surface);
}

const Image* ImageCache::Get(std::string_view file, std::uint32_t mask) {
  const int scale = GetImageScale();
  // The scale is part of the key, so a change of scale loads fresh entries instead of reusing
  // images decoded at the other density.
  std::string key = std::string(file) + '\n' + std::to_string(mask) + '\n' + std::to_string(scale);
  auto it = images_.find(key);
  if (it != images_.end()) return it->second.get();
  std::unique_ptr<Image> image;
  if (scale > 1) {
    std::string dense(file);
    std::size_t dot = dense.rfind('.');
    dense.insert(dot == std::string::npos ? dense.size() : dot, "@2x");
    if (auto bytes = ReadResource(dense)) {
      // The surface is referenced before `decoded` is destroyed, so the new scale-2 Image owns a
      // live surface.
      if (std::unique_ptr<Image> decoded = DecodeImage(*bytes, mask))
        image = std::make_unique<Image>(cairo_surface_reference(decoded->surface()), 2);
    }
  }
  // The plain file is used when the scale is 1 or when the "@2x" entry is missing or does not
  // decode.
  if (!image)
    if (auto bytes = ReadResource(file)) image = DecodeImage(*bytes, mask);
  // A null result is stored as well. The returned pointer stays valid for as long as the entry
  // stays in the map.
  return images_.emplace(std::move(key), std::move(image)).first->second.get();
}

}  // namespace tellaro::kit
