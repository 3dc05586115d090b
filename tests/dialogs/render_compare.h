#pragma once

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "ui/kit/control_manager.h"

namespace tellaro::testing {

inline std::uint32_t PixelAt(cairo_surface_t* surface, int x, int y) {
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  return *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
}

// Share of pixels that differ by more than a little in some channel; font
// rasterisers differ slightly between machines.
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

// Compares a window's offscreen render with its reference image under
// tests/dialogs/reference (written anew when TELLARO_UPDATE_REFERENCE is set).
inline void ExpectLooksLikeReference(kit::CControlManagerUI& manager, const std::string& name) {
  const std::string reference = std::string(TELLARO_SOURCE_DIR) + "/tests/dialogs/reference/" + name;
  const std::string actual = std::string(TELLARO_BINARY_DIR) + "/" + name;
  ASSERT_TRUE(manager.RenderToPng(actual));
  if (std::getenv("TELLARO_UPDATE_REFERENCE")) {
    ASSERT_TRUE(manager.RenderToPng(reference));
  }
  cairo_surface_t* got = manager.RenderToSurface();
  cairo_surface_t* want = cairo_image_surface_create_from_png(reference.c_str());
  ASSERT_EQ(cairo_surface_status(want), CAIRO_STATUS_SUCCESS) << reference;
  EXPECT_LT(DifferentFraction(got, want), 0.01) << "compare " << actual << " with " << reference;
  cairo_surface_destroy(want);
  cairo_surface_destroy(got);
}

}  // namespace tellaro::testing
