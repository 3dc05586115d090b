// Offscreen renders of the shipped main window layout, read from the skin
// archive built into the program, compared with committed reference images.
#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "app/resources.h"
#include "app/startup.h"
#include "ui/main_layout.h"
#include "tests/ui/kit_test_window.h"
#include "ui/kit/font.h"
#include "ui/kit/resources.h"

namespace tellaro::kit::test {
namespace {

class MainWindowRenderTest : public ::testing::Test, public HeadlessFixture {
 protected:
  void SetUp() override {
    std::span<const std::byte> archive = Resource(ResourceId::kSkinArchive);
    ASSERT_FALSE(archive.empty());
    std::ofstream(folder_.path() + "/" + kSkinArchiveName, std::ios::binary)
        .write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
    SetResourceFolder(folder_.path());
    SetResourceArchive(kSkinArchiveName);
    std::optional<std::string> xml = ReadResource(ui::kMainLayout);
    ASSERT_TRUE(xml.has_value());
    window_ = std::make_unique<LayoutWindow>(*xml);
    ASSERT_NE(window_->Create(nullptr, "Tellaro", WS_POPUP, 0, 0, 0, 280, 430), nullptr);
  }
  void TearDown() override {
    SetResourceArchive("");
    SetResourceFolder("");
  }

  TempFolder folder_;
  std::unique_ptr<LayoutWindow> window_;
};

// Every font of the layout finds glyphs for the Chinese texts: nothing is
// drawn as a box.
TEST_F(MainWindowRenderTest, ChineseTextsHaveGlyphsInEveryFont) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cr = cairo_create(surface);
  FontTable& fonts = window_->manager().Fonts();
  ASSERT_EQ(fonts.Count(), 5);
  const std::string text = "登录新用户注册账号密码记住密码删除信息余额在线充值呼叫历史地址本";
  for (int font = 0; font < fonts.Count(); ++font) {
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* desc = MakeFontDescription(fonts.Get(font));
    pango_layout_set_font_description(layout, desc);
    pango_font_description_free(desc);
    pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
    EXPECT_EQ(pango_layout_get_unknown_glyphs_count(layout), 0) << "font " << font << " " << fonts.Get(font).face;
    g_object_unref(layout);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

// A value too long for its place is drawn whole, smaller, or visibly cut,
// never cut silently: on the main panel, a change at the far end of the text
// (the balance's last digit, the dial number's last digit, the status icon
// before a 31-character account name) still changes the picture.
struct LongValueCase {
  const char* control;
  std::string text;
  std::string changed;
};

class MainWindowLongValues : public MainWindowRenderTest, public ::testing::WithParamInterface<LongValueCase> {};

TEST_P(MainWindowLongValues, ChangeAtTheFarEndShows) {
  const LongValueCase& value = GetParam();
  CControlManagerUI& manager = window_->manager();
  manager.FindControl("login_panel")->SetVisible(false);
  manager.FindControl("main_panel")->SetVisible(true);
  CControlUI* control = manager.FindControl(value.control);
  ASSERT_NE(control, nullptr);
  control->SetVisible(true);
  control->SetText(value.text);
  manager.UpdateLayout();
  const Rect place = control->GetPos();
  cairo_surface_t* before = manager.RenderToSurface();
  control->SetText(value.changed);
  cairo_surface_t* after = manager.RenderToSurface();
  int changed = 0;
  for (int y = place.top; y < place.bottom; ++y) {
    for (int x = place.left; x < place.right; ++x) changed += PixelAt(before, x, y) != PixelAt(after, x, y);
  }
  EXPECT_GT(changed, 0) << value.control << " shows \"" << value.text << "\" and \"" << value.changed
                        << "\" alike in " << place.Width() << " x " << place.Height();
  cairo_surface_destroy(before);
  cairo_surface_destroy(after);
}

INSTANTIATE_TEST_SUITE_P(
    Values, MainWindowLongValues,
    ::testing::Values(LongValueCase{"acnt_balance", "余额：1234567.89", "余额：1234567.80"},
                      LongValueCase{"edit_dialnum", "123456789012345678901234567890", "123456789012345678901234567891"},
                      LongValueCase{"stat_ext", "{i reg_ok.png} " + std::string(31, 'w'),
                                    "{i reg_stop.png} " + std::string(31, 'w')}),
    [](const ::testing::TestParamInfo<LongValueCase>& param) { return std::string(param.param.control); });

struct PanelCase {
  const char* name;       // reference image: tests/ui/reference/main_<name>.png
  const char* shown;      // panel made visible
  const char* hidden;     // panel hidden
  bool online;            // the title bar's system menu button shows once online
  Point brand_blue;       // a pixel of a brand-blue image in this panel
};

class MainWindowPanelRender : public MainWindowRenderTest, public ::testing::WithParamInterface<PanelCase> {};

TEST_P(MainWindowPanelRender, MatchesReference) {
  const PanelCase& panel = GetParam();
  CControlManagerUI& manager = window_->manager();
  manager.FindControl(panel.hidden)->SetVisible(false);
  manager.FindControl(panel.shown)->SetVisible(true);
  manager.FindControl("sys_ico")->SetVisible(panel.online);

  const std::string file = std::string("main_") + panel.name + ".png";
  const std::string reference = std::string(TELLARO_SOURCE_DIR) + "/tests/ui/reference/" + file;
  const std::string actual = std::string(TELLARO_BINARY_DIR) + "/" + file;
  ASSERT_TRUE(manager.RenderToPng(actual));
  if (std::getenv("TELLARO_UPDATE_REFERENCE")) {
    ASSERT_TRUE(manager.RenderToPng(reference));
  }
  cairo_surface_t* got = manager.RenderToSurface();
  cairo_surface_t* want = cairo_image_surface_create_from_png(reference.c_str());
  ASSERT_EQ(cairo_surface_status(want), CAIRO_STATUS_SUCCESS) << reference;
  // At most 1 % of the pixels may differ.
  EXPECT_LT(DifferentFraction(got, want), 0.01) << "compare " << actual << " with " << reference;

  // Points that do not depend on fonts: the rounded corners are clear, the
  // window face is opaque, and the panel's main image is where it belongs.
  EXPECT_EQ(cairo_image_surface_get_width(got), 280);
  EXPECT_EQ(cairo_image_surface_get_height(got), 430);
  for (Point corner : {Point{0, 0}, Point{279, 0}, Point{0, 429}, Point{279, 429}})
    EXPECT_LT(PixelAt(got, corner.x, corner.y) >> 24, 0x80u) << corner.x << "," << corner.y;
  EXPECT_EQ(PixelAt(got, 140, 380) >> 24, 0xFFu);
  const std::uint32_t brand = PixelAt(got, panel.brand_blue.x, panel.brand_blue.y);
  EXPECT_GT(brand & 0xFF, (brand >> 16) & 0xFF) << std::hex << brand;
  cairo_surface_destroy(got);
  cairo_surface_destroy(want);
}

INSTANTIATE_TEST_SUITE_P(Panels, MainWindowPanelRender,
                         ::testing::Values(PanelCase{"login", "login_panel", "main_panel", false, {140, 80}},
                                           PanelCase{"main", "main_panel", "login_panel", true, {50, 220}}),
                         [](const ::testing::TestParamInfo<PanelCase>& param) { return param.param.name; });

}  // namespace
}  // namespace tellaro::kit::test
