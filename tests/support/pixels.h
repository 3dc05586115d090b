// Reading pixels of Cairo image surfaces, and comparing a render with its reference.
#pragma once

#include <cairo.h>

#include <cstdint>

namespace tellaro::testing {

inline std::uint32_t PixelAt(cairo_surface_t* surface, int x, int y) {
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  return *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
}

// Share of the pixels of two renders that differ by more than a small amount
// in any channel (font rasterisers differ slightly between machines); 1 when
// the sizes differ.
inline double DifferentFraction(cairo_surface_t* a, cairo_surface_t* b) {
  const int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
  if (w != cairo_image_surface_get_width(b) || h != cairo_image_surface_get_height(b)) return 1.0;
  int differing = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const std::uint32_t p = PixelAt(a, x, y), q = PixelAt(b, x, y);
      for (int shift = 0; shift < 32; shift += 8) {
        const int d = static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((q >> shift) & 0xFF);
        if (d > 40 || d < -40) {
          ++differing;
          break;
        }
      }
    }
  }
  return static_cast<double>(differing) / (w * h);
}

}  // namespace tellaro::testing
