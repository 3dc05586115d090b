/*
 * Renders a window's control manager offscreen and writes the result as a PNG in the build
 * directory, optionally overwriting the reference image with the same render. It then loads the
 * reference with cairo and requires fewer than 1% of pixels to differ.
 */
#pragma once

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/pixels.h"
#include "ui/kit/control_manager.h"

namespace tellaro::testing {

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
  // A missing or unreadable reference stops the check here, before any pixel comparison.
  ASSERT_EQ(cairo_surface_status(want), CAIRO_STATUS_SUCCESS) << reference;
  EXPECT_LT(DifferentFraction(got, want), 0.01) << "compare " << actual << " with " << reference;
  cairo_surface_destroy(want);
  cairo_surface_destroy(got);
}

}  // namespace tellaro::testing
