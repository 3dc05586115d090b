/*
 * Turns Screenshot pixel arrays into PNG files and back through cairo RGB24 image surfaces, and
 * counts the pixels in which two screenshots differ. SavePng copies pixels into a fresh surface
 * row by row using cairo's stride. LoadPng does the reverse and drops the alpha byte.
 * DifferentFraction compares a rectangle channel by channel against a tolerance, and the short
 * overload compares the whole image.
 */
#include "tests/ui/screenshot.h"

#include <cairo.h>

#include <algorithm>
#include <cstdlib>

namespace tellaro::ui::testing {

bool Screenshot::SavePng(const std::string& path) const {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  // cairo requires a flush before its pixel data is written directly, and mark_dirty afterwards;
  // without them the PNG writer may not see the copied pixels.
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < height; ++y) {
    // Rows may be padded, so each row starts at y * stride rather than at y * width * 4.
    auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
    for (int x = 0; x < width; ++x) row[x] = At(x, y);
  }
  cairo_surface_mark_dirty(surface);
  const bool saved = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return saved;
}

std::optional<Screenshot> Screenshot::LoadPng(const std::string& path) {
  // cairo returns an error surface instead of null on failure, so destroying it before returning
  // nullopt is valid.
  cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return std::nullopt;
  }
  Screenshot shot;
  shot.width = cairo_image_surface_get_width(surface);
  shot.height = cairo_image_surface_get_height(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  shot.pixels.reserve(static_cast<std::size_t>(shot.width * shot.height));
  for (int y = 0; y < shot.height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
    // cairo stores colour premultiplied by alpha, so after the alpha byte is masked off,
    // translucent pixels come out darker than their stated colour.
    for (int x = 0; x < shot.width; ++x) shot.pixels.push_back(row[x] & 0xFFFFFF);
  }
  cairo_surface_destroy(surface);
  return shot;
}

double DifferentFraction(const Screenshot& a, const Screenshot& b, int x, int y, int width, int height,
                         int tolerance) {
  // Mismatched sizes or an empty or out-of-bounds rectangle count as completely different (1.0),
  // never as a match.
  if (a.width != b.width || a.height != b.height || width <= 0 || height <= 0) return 1.0;
  if (x < 0 || y < 0 || x + width > a.width || y + height > a.height) return 1.0;
  int different = 0;
  for (int row = y; row < y + height; ++row) {
    for (int column = x; column < x + width; ++column) {
      const std::uint32_t p = a.At(column, row);
      const std::uint32_t q = b.At(column, row);
      // A pixel counts once if any of its three channels is off by more than the tolerance. For
      // example, with tolerance 64, blue 0x30 against 0x7F differs by 79 and is counted, and the
      // break stops it from being counted again.
      for (int shift : {0, 8, 16}) {
        const int d = std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((q >> shift) & 0xFF));
        if (d > tolerance) {
          ++different;
          break;
        }
      }
    }
  }
  // The result is a fraction of the rectangle's area, so 0.01 means 1 % of those pixels.
  return static_cast<double>(different) / (width * height);
}

double DifferentFraction(const Screenshot& a, const Screenshot& b, int tolerance) {
  return DifferentFraction(a, b, 0, 0, a.width, a.height, tolerance);
}

}  // namespace tellaro::ui::testing
