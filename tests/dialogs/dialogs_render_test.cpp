#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "dialog_fixture.h"
#include "ui/dialogs/dlg_addr_wnd.h"
#include "ui/dialogs/dlg_his_wnd.h"

namespace tellaro::dialogs {
namespace {

std::uint32_t PixelAt(cairo_surface_t* surface, int x, int y) {
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  return *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
}

// Share of pixels that differ by more than a little in some channel; font
// rasterisers differ slightly between machines.
double DifferentFraction(cairo_surface_t* a, cairo_surface_t* b) {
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

class DialogRenderTest : public testing::DialogFixture {
 protected:
  void SetUp() override {
    data_.AddContact("王小明", "13800138000", 1);
    data_.AddContact("Alice O'Brien", "*9555-0100");
    data_.AddContact("A very long contact name that cannot fit into its column", "0123456789012345678901234567890");
    data_.AddCall("13800138000", 1, 1, 3725, "2026-03-01 09:15:00");
    data_.AddCall("5550100", 2, 2, 0, "2026-03-01 10:20:00");
    data_.AddCall("*95550100", 1, 3, 0, "2026-03-02 11:30:00");
    data_.AddCall("4000", 2, 1, 42, "2026-03-03 12:45:00");
    data_.AddCall("13800138000", 1, 0, 0, "2026-03-04 13:50:00");
  }

  // Compares the dialog's offscreen render with its reference image (written
  // anew when TELLARO_UPDATE_REFERENCE is set).
  void ExpectLooksLikeReference(ui::SkinnedWindow* dialog, const std::string& name) {
    const std::string reference = std::string(TELLARO_SOURCE_DIR) + "/tests/dialogs/reference/" + name;
    const std::string actual = std::string(TELLARO_BINARY_DIR) + "/" + name;
    ASSERT_TRUE(dialog->manager().RenderToPng(actual));
    if (std::getenv("TELLARO_UPDATE_REFERENCE")) {
      ASSERT_TRUE(dialog->manager().RenderToPng(reference));
    }
    cairo_surface_t* got = dialog->manager().RenderToSurface();
    cairo_surface_t* want = cairo_image_surface_create_from_png(reference.c_str());
    ASSERT_EQ(cairo_surface_status(want), CAIRO_STATUS_SUCCESS) << reference;
    EXPECT_LT(DifferentFraction(got, want), 0.01) << "compare " << actual << " with " << reference;
    cairo_surface_destroy(want);
    cairo_surface_destroy(got);
  }
};

TEST_F(DialogRenderTest, AddressBookWithTheEntryCard) {
  auto* dialog = Open<CDlgAddrWnd>();
  auto* list = Find<kit::CListUI>(dialog, "addr_list");
  Click(dialog, InRow(list, 1, "addr_edit"));
  ExpectLooksLikeReference(dialog, "dlg_addr.png");
}

TEST_F(DialogRenderTest, CallHistoryWithTheFirstRowExpanded) {
  auto* dialog = Open<CDlgHisWnd>();
  ExpectLooksLikeReference(dialog, "dlg_his.png");
}

}  // namespace
}  // namespace tellaro::dialogs
