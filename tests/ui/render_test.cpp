/*
 * Tests that a skin packed in a zip archive loads and paints as expected. SetUp writes the archive
 * into a temporary folder and points the process-wide resource lookup at it, and TearDown clears
 * both settings again. The tests cover looking up archive entries, keying out magenta in bitmaps,
 * and rendering a whole window offscreen against a reference PNG. They also check that at image
 * scale 2 the double-size "@2x" images are picked. Setting TELLARO_UPDATE_REFERENCE rewrites the
 * reference from the current render.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/ui/kit_test_window.h"
#include "ui/kit/image.h"
#include "ui/kit/resources.h"

namespace tellaro::kit::test {
namespace {

// The layout is a 240 x 160 window made of bands. The title bar covers y 0..30. Below it a
// 40-pixel row (y 30..70, inset 10,5) holds a 40-pixel-wide keyed bitmap at x 10..50. Next comes a
// progress row at y 70..100 with the bar at x 10..230, y 75..95, and last a bordered label. The
// pixel checks below rely on these spans.
constexpr const char* kSkin = R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="240,160" caption="0,0,0,30" roundcorner="6,6">
  <Font name="Sans" size="13" default="true" />
  <Font name="Sans" size="13" bold="true" />
  <Font name="Sans" size="18" bold="true" />
  <Image name="panel.bmp" mask="#FFFF00FF" />
  <Default name="Button" value="normalimage=&quot;file='button.png' corner='3,3,3,3'&quot;" />
  <VerticalLayout bkcolor="#FFF4F8FC" inset="0,0,0,1">
    <HorizontalLayout height="30" bkimage="file='shade.png' xtiled='true'">
      <Label text="{x 5}{b}地址本{/b} Tellaro" showhtml="true" textcolor="#FF203040" />
      <Button name="closebtn" width="30" text="x" />
    </HorizontalLayout>
    <HorizontalLayout height="40" inset="10,5,10,5" childpadding="8">
      <Control width="40" bkimage="file='panel.bmp' mask='#FFFF00FF'" />
      <Label text="{f 2}呼叫{/f} {a}link{/a}" showhtml="true" textcolor="#FF000000" />
    </HorizontalLayout>
    <HorizontalLayout height="30" inset="10,5,10,5">
      <Progress value="60" forecolor="#FF3196D1" bkcolor="#FFDDDDDD" />
    </HorizontalLayout>
    <Label text="Rounded box" bordersize="1" bordercolor="#FF51CAEF" borderround="8,8" align="center" />
  </VerticalLayout>
</Window>)";

class RenderTest : public ::testing::Test, public HeadlessFixture {
 protected:
  void SetUp() override {
    // The stored names differ in case from the names in the layout ("Panel.BMP" against
    // "panel.bmp"), which exercises case-insensitive lookup. The "@2x" entries exist only for the
    // scale-2 test.
    ASSERT_TRUE(WriteZip(folder_.path() + "/skin.zip",
                         {{"render.xml", kSkin},
                          {"button.png", MakePng(16, 16, 0xFFC8DCF0)},
                          {"shade.png", MakePng(4, 30, 0xFF9CC6EA)},
                          {"Panel.BMP", MakeKeyedBmp(20, 30, 0x00A03020)},
                          {"Panel@2x.BMP", MakeKeyedBmp(40, 60, 0x00208040)},
                          {"shade@2x.png", MakePng(8, 60, 0xFF9CC6EA)}}));
    SetResourceFolder(folder_.path());
    SetResourceArchive("skin.zip");
  }
  // Resource folder and archive are global settings, so they are reset here to keep them from
  // reaching other tests.
  void TearDown() override {
    SetResourceArchive("");
    SetResourceFolder("");
  }
  TempFolder folder_;
};

TEST_F(RenderTest, ArchiveEntriesAreReadCaseInsensitively) {
  EXPECT_TRUE(ReadResource("render.xml").has_value());
  // The entry is stored as "Panel.BMP", so this hit proves that names match without regard to
  // case.
  EXPECT_TRUE(ReadResource("panel.bmp").has_value());
  EXPECT_FALSE(ReadResource("missing.xml").has_value());
  // A relative path that climbs out of the archive does not resolve, even though the file exists
  // in the folder.
  EXPECT_FALSE(ReadResource("../skin.zip").has_value());
  CControlManagerUI manager;
  // A layout that cannot be read gives a null root rather than an empty tree.
  EXPECT_EQ(manager.BuildLayout("missing.xml"), nullptr);
  EXPECT_TRUE(manager.AttachDialog(manager.BuildLayout("render.xml")));
}

TEST_F(RenderTest, BitmapsKeyOutMagenta) {
  ImageCache cache;
  // The second argument is the key colour. The test expects keyed pixels to become fully
  // transparent (0), while unkeyed pixels keep full alpha.
  const Image* keyed = cache.Get("panel.bmp", 0xFFFF00FF);
  ASSERT_NE(keyed, nullptr);
  EXPECT_EQ(PixelAt(keyed->surface(), 2, 2), 0u);
  EXPECT_EQ(PixelAt(keyed->surface(), 15, 2), 0xFFA03020u);
  // The same name without a key must return unkeyed pixels, so the cache has to tell entries apart
  // by key as well as by name.
  const Image* plain = cache.Get("panel.bmp");
  EXPECT_EQ(PixelAt(plain->surface(), 2, 2), 0xFFFF00FFu);
  EXPECT_EQ(cache.Get("nothing.png"), nullptr);
}

TEST_F(RenderTest, OffscreenRenderMatchesReference) {
  LayoutWindow w(*ReadResource("render.xml"));
  ASSERT_NE(w.Create(nullptr, "t", WS_POPUP, 0, 0, 0, 240, 160), nullptr);
  const std::string reference = std::string(TELLARO_SOURCE_DIR) + "/tests/ui/reference/kit_render.png";
  const std::string actual = std::string(TELLARO_BINARY_DIR) + "/kit_render.png";
  ASSERT_TRUE(w.manager().RenderToPng(actual));
  // With the variable set, the reference is overwritten before the comparison, so that run
  // compares the render against itself.
  if (std::getenv("TELLARO_UPDATE_REFERENCE")) {
    ASSERT_TRUE(w.manager().RenderToPng(reference));
  }
  cairo_surface_t* got = w.manager().RenderToSurface();
  cairo_surface_t* want = cairo_image_surface_create_from_png(reference.c_str());
  // A missing or unreadable reference gives a surface whose status is an error, and the test stops
  // here.
  ASSERT_EQ(cairo_surface_status(want), CAIRO_STATUS_SUCCESS) << reference;
  // At most 1 % of the pixels may differ.
  EXPECT_LT(DifferentFraction(got, want), 0.01) << "compare " << actual << " with " << reference;
  // Fixed points that do not depend on fonts: the rounded corner is clear,
  // the keyed half of the bitmap shows the background, the bar is filled.
  EXPECT_LT(PixelAt(got, 0, 0) >> 24, 40u);
  // The 20-pixel bitmap fills the 40-pixel control at x 10..50. Screen x 15 therefore maps to
  // image column 2, which is keyed and shows the background. Screen x 40 maps to column 15, which
  // keeps its colour, matching the two columns checked in BitmapsKeyOutMagenta.
  EXPECT_EQ(PixelAt(got, 15, 50), 0xFFF4F8FCu);
  EXPECT_EQ(PixelAt(got, 40, 50), 0xFFA03020u);
  // The bar spans 220 pixels from x 10, so a value of 60 fills up to about x 142. x 20 is inside
  // the filled part and x 200 is in the unfilled background.
  EXPECT_EQ(PixelAt(got, 20, 85), 0xFF3196D1u);
  EXPECT_EQ(PixelAt(got, 200, 85), 0xFFDDDDDDu);
  cairo_surface_destroy(got);
  cairo_surface_destroy(want);
}

TEST_F(RenderTest, DenseScreensUseDoubleSizeImages) {
  // The image scale is process-wide and is put back to 1 right after rendering.
  SetImageScale(2);
  ImageCache cache;
  const Image* dense = cache.Get("panel.bmp", 0xFFFF00FF);
  ASSERT_NE(dense, nullptr);
  // Width and height stay logical (20 x 30) even though the dense file is 40 x 60.
  EXPECT_EQ(dense->width(), 20);
  EXPECT_EQ(dense->height(), 30);
  CControlManagerUI manager;
  manager.AttachDialog(manager.BuildLayout("render.xml"));
  manager.SetClientSize({240, 160});
  cairo_surface_t* got = manager.RenderToSurface(2);
  SetImageScale(1);
  // 240 logical pixels at scale 2.
  EXPECT_EQ(cairo_image_surface_get_width(got), 480);
  // The bitmap of the dense set, placed at the same logical spot.
  EXPECT_EQ(PixelAt(got, 80, 100), 0xFF208040u);
  // Logical (15, 50) doubled: the keyed half still shows the background.
  EXPECT_EQ(PixelAt(got, 30, 100), 0xFFF4F8FCu);
  // The tiled title bar fills its whole width at double density too.
  for (int x = 0; x < 400; x += 3) EXPECT_EQ(PixelAt(got, x + 6, 30) >> 24, 0xFFu) << x;
  cairo_surface_destroy(got);
}

}  // namespace
}  // namespace tellaro::kit::test
