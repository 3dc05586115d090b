/*
 * Converts PNG bytes to a StatusNotifierItem icon pixmap. It feeds the bytes whole to a GdkPixbuf
 * loader and repacks each pixel from the pixbuf's RGB or RGBA order into A, R, G, B bytes. The
 * buffer is then wrapped as a one-element a(iiay) array.
 */
#include "platform/dbus/icon_pixmap.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <vector>

namespace tellaro::platform {

GVariant* PngToIconPixmap(std::string_view png) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  const bool written = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(),
                                               nullptr);
  const bool closed = gdk_pixbuf_loader_close(loader, nullptr);
  // A failed write, a failed close, or a loader that yields no image all return nullptr after
  // freeing the loader.
  GdkPixbuf* pixbuf = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (!pixbuf) {
    g_object_unref(loader);
    return nullptr;
  }
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);

  std::vector<guchar> argb;
  argb.reserve(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  for (int y = 0; y < height; ++y) {
    // Rows are stepped by the rowstride, which can exceed width × channels because of row padding.
    const guchar* row = pixels + static_cast<ptrdiff_t>(y) * stride;
    for (int x = 0; x < width; ++x) {
      const guchar* p = row + static_cast<ptrdiff_t>(x) * channels;
      // Without alpha every pixel is opaque; RGB 10, 20, 30 becomes 255, 10, 20, 30.
      argb.push_back(alpha ? p[3] : 0xff);
      argb.push_back(p[0]);
      argb.push_back(p[1]);
      argb.push_back(p[2]);
    }
  }
  // The pixbuf belongs to the loader, so the loader is freed only after the last pixel has been
  // read.
  g_object_unref(loader);

  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
  // The fixed array copies the bytes, so `argb` may be destroyed when the function returns.
  g_variant_builder_add_value(
      &builder, g_variant_new("(ii@ay)", width, height,
                              g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1)));
  return g_variant_builder_end(&builder);
}

}  // namespace tellaro::platform
