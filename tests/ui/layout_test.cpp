/*
 * Checks the kit's layout arithmetic: DistributeLengths on its own, then a nested XML layout built
 * into a CControlManagerUI without a window, given a size with SetClientSize and laid out with
 * UpdateLayout. Positions, hit tests, window attributes, fonts and attribute defaults are compared
 * with numbers worked by hand from the layout's sizes, insets and paddings. Each test builds its
 * own manager from kLayout, so changes like hiding controls do not carry across tests.
 */
#include <gtest/gtest.h>

#include "tests/ui/kit_test_window.h"
#include "ui/kit/flow_layout.h"
#include "ui/kit/button.h"
#include "ui/kit/tab_layout.h"

namespace tellaro::kit::test {
namespace {

// Worked case: the first row's 200 pixels give 30 and 50 to the outer items and the remaining 120
// to the middle one; 100 split three ways gives 33, 33, 34, the leftover pixel going to the last
// item; 101 with a 1-pixel gap leaves 100 for two items of 50.
TEST(FlowLayoutTest, DistributesFreeLength) {
  struct Case {
    std::vector<FlowItem> items;
    int available;
    int gap;
    std::vector<int> expected;
  } cases[] = {
      {{{30, 0, 9999, 0}, {0, 0, 9999, 0}, {50, 0, 9999, 0}}, 200, 0, {30, 120, 50}},
      {{{0, 0, 9999, 0}, {0, 0, 9999, 0}}, 101, 1, {50, 50}},
      {{{0, 0, 9999, 0}, {0, 0, 9999, 0}, {0, 0, 9999, 0}}, 100, 0, {33, 33, 34}},
      {{{0, 0, 20, 0}, {0, 0, 9999, 0}}, 100, 0, {20, 80}},
      {{{0, 70, 9999, 0}, {0, 0, 9999, 0}}, 100, 0, {70, 30}},
      {{{0, 0, 9999, 10}, {40, 0, 9999, 6}}, 100, 4, {40, 40}},
      {{{80, 0, 9999, 0}, {80, 0, 9999, 0}, {0, 0, 9999, 0}}, 100, 0, {80, 80, 0}},
      {{{50, 0, 30, 0}}, 100, 0, {30}},
  };
  for (const Case& c : cases) EXPECT_EQ(DistributeLengths(c.items, c.available, c.gap), c.expected);
}

// Only installs the headless backend; each test makes its own manager.
class LayoutTest : public ::testing::Test, public HeadlessFixture {};

constexpr const char* kLayout = R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="300,200" sizebox="4,4,6,6" caption="0,0,0,30" roundcorner="6,6" mininfo="280,430">
  <VerticalLayout name="root" inset="0,1,0,1" childpadding="1">
    <HorizontalLayout name="title" height="30" inset="5,0,5,0" childpadding="2">
      <Label name="title_text" />
      <Button name="minbtn" width="26" padding="0,4,0,4" />
      <Button name="closebtn" width="26" />
    </HorizontalLayout>
    <HorizontalLayout name="row" height="40" childpadding="10">
      <Label name="fixed" width="80" />
      <Label name="rest" />
      <Label name="capped" maxwidth="30" />
      <Control name="floater" float="true" pos="5,5,25,15" />
    </HorizontalLayout>
    <VerticalLayout name="body">
      <Label name="top" height="20" />
      <Label name="hidden" height="50" visible="false" />
      <Label name="fill" />
    </VerticalLayout>
    <TabLayout name="tabs" height="20" selectedid="1">
      <Label name="page0" />
      <Label name="page1" />
    </TabLayout>
    <Container name="text_container" height="10" visible="false">
      <Label name="uistr_key" text="value" />
    </Container>
  </VerticalLayout>
</Window>)";

TEST_F(LayoutTest, ArithmeticOfNestedLayouts) {
  CControlManagerUI manager;
  // A failed build gives null and AttachDialog false, which stops the test here.
  ASSERT_TRUE(manager.AttachDialog(manager.BuildLayoutFromString(kLayout)));
  // With no window, the client size is set directly.
  manager.SetClientSize({300, 200});
  manager.UpdateLayout();
  auto pos = [&](std::string_view name) { return manager.FindControl(name)->GetPos(); };
  EXPECT_EQ(pos("root"), (Rect{0, 0, 300, 200}));
  // The root's inset of 1 at the top moves the title down to y 1.
  EXPECT_EQ(pos("title"), (Rect{0, 1, 300, 31}));
  // Placed from the title's right inset: 300 - 5 = 295, minus the width 26 gives 269.
  EXPECT_EQ(pos("closebtn"), (Rect{269, 1, 295, 31}));
  // Left of closebtn by the childpadding 2: right 267, left 241; its padding of 4 above and below
  // shrinks 1..31 to 5..27.
  EXPECT_EQ(pos("minbtn"), (Rect{241, 5, 267, 27}));
  // Takes what is left between the left inset 5 and the gap before minbtn: 241 - 2 = 239.
  EXPECT_EQ(pos("title_text"), (Rect{5, 1, 239, 31}));
  // One childpadding below the title: 31 + 1 = 32, then 40 high.
  EXPECT_EQ(pos("row"), (Rect{0, 32, 300, 72}));
  EXPECT_EQ(pos("fixed"), (Rect{0, 32, 80, 72}));
  EXPECT_EQ(pos("capped").Width(), 30);
  // Starts after fixed plus the gap, 80 + 10 = 90; ends before capped's 30 and its gap, 300 - 30 -
  // 10 = 260; the float control takes no space.
  EXPECT_EQ(pos("rest"), (Rect{90, 32, 260, 72}));
  // A float control's pos is relative to its parent, the row at (0, 32): 5 + 0, 5 + 32, 25 + 0, 15
  // + 32.
  EXPECT_EQ(pos("floater"), (Rect{5, 37, 25, 47}));
  // 200 - inset 2 - title 30 - row 40 - tabs 20 - 3 gaps = 105 for the body.
  EXPECT_EQ(pos("body"), (Rect{0, 73, 300, 178}));
  // The hidden label takes no space, so fill starts right where top ends.
  EXPECT_EQ(pos("top"), (Rect{0, 73, 300, 93}));
  EXPECT_EQ(pos("fill"), (Rect{0, 93, 300, 178}));
  // Below body plus one gap, 178 + 1 = 179, ending at 199 above the bottom inset of 1.
  EXPECT_EQ(pos("tabs"), (Rect{0, 179, 300, 199}));
  // selectedid 1 shows only the second page.
  EXPECT_FALSE(manager.FindControl("page0")->IsVisible());
  EXPECT_TRUE(manager.FindControl("page1")->IsVisible());
  EXPECT_EQ(manager.GetSizeBox(), (Rect{4, 4, 6, 6}));
  EXPECT_EQ(manager.GetCaptionRect(), (Rect{0, 0, 0, 30}));
  EXPECT_EQ(manager.GetRoundCorner(), (Size{6, 6}));
  EXPECT_EQ(manager.GetMinInfo(), (Size{280, 430}));
  EXPECT_EQ(manager.GetInitSize(), (Size{300, 200}));
}

TEST_F(LayoutTest, HidingAndTabsRelayout) {
  CControlManagerUI manager;
  manager.AttachDialog(manager.BuildLayoutFromString(kLayout));
  manager.SetClientSize({300, 200});
  manager.FindControl("top")->SetVisible(false);
  manager.FindControl("hidden")->SetVisible(true);
  // The cast relies on "tabs" being a TabLayout in kLayout.
  static_cast<CTabLayoutUI*>(manager.FindControl("tabs"))->SelectItem(0);
  manager.UpdateLayout();
  // Now "hidden" takes top's place, 73 + 50 = 123, and fill shrinks to 123..178.
  EXPECT_EQ(manager.FindControl("hidden")->GetPos(), (Rect{0, 73, 300, 123}));
  EXPECT_EQ(manager.FindControl("fill")->GetPos(), (Rect{0, 123, 300, 178}));
  EXPECT_TRUE(manager.FindControl("page0")->IsVisible());
  EXPECT_FALSE(manager.FindControl("page1")->IsVisible());
  EXPECT_EQ(manager.FindControl("page0")->GetPos(), (Rect{0, 179, 300, 199}));
}

// The point (10, 40) lies on both "fixed" and the float control, and the float control wins; (85,
// 40) falls in the 10-pixel gap after "fixed", so the row itself is hit; a point outside the
// 300-pixel width hits nothing.
TEST_F(LayoutTest, FindControlAtPointTakesTheDeepestVisible) {
  CControlManagerUI manager;
  manager.AttachDialog(manager.BuildLayoutFromString(kLayout));
  manager.SetClientSize({300, 200});
  EXPECT_EQ(manager.FindControl(Point{280, 10})->GetName(), "closebtn");
  EXPECT_EQ(manager.FindControl(Point{100, 10})->GetName(), "title_text");
  EXPECT_EQ(manager.FindControl(Point{10, 40})->GetName(), "floater");
  EXPECT_EQ(manager.FindControl(Point{85, 40})->GetName(), "row");
  EXPECT_EQ(manager.FindControl(Point{10, 185})->GetName(), "page1");
  EXPECT_EQ(manager.FindControl(Point{400, 10}), nullptr);
}

// An empty string, unclosed tags, and a font with size 3 all make the build fail with null.
TEST_F(LayoutTest, MalformedLayoutsGiveNothing) {
  CControlManagerUI manager;
  EXPECT_EQ(manager.BuildLayoutFromString(""), nullptr);
  EXPECT_EQ(manager.BuildLayoutFromString("<Window><VerticalLayout>"), nullptr);
  EXPECT_EQ(manager.BuildLayoutFromString("<Window><Font name='x' size='3'/></Window>"), nullptr);
}

// Font indexes follow declaration order from 0 unless an id is given, and Get(-1) returns the
// default font; the Default element applies its attributes to every Button.
TEST_F(LayoutTest, FontsImagesAndDefaults) {
  CControlManagerUI manager;
  CControlUI* root = manager.BuildLayoutFromString(R"(<Window>
    <Font name="宋体" size="13" bold="false" default="true" />
    <Font name="宋体" size="13" bold="true" />
    <Font name="Arial" size="15" bold="true" />
    <Font id="4" name="Arial" size="24" bold="true" />
    <Default name="Button" value="normalimage=&quot;file='button_normal.bmp' corner='3,3,3,3'&quot; width=&quot;70&quot;" />
    <HorizontalLayout><Button name="b" /><Button name="c" width="20" /></HorizontalLayout>
  </Window>)");
  ASSERT_NE(root, nullptr);
  manager.AttachDialog(root);
  EXPECT_EQ(manager.Fonts().Get(-1).size, 13);
  EXPECT_FALSE(manager.Fonts().Get(-1).bold);
  EXPECT_TRUE(manager.Fonts().Get(1).bold);
  EXPECT_EQ(manager.Fonts().Get(2).face, "Arial");
  EXPECT_EQ(manager.Fonts().Get(4).size, 24);
  auto* b = dynamic_cast<CButtonUI*>(manager.FindControl("b"));
  ASSERT_NE(b, nullptr);
  // The &quot; entities of the Default value have been decoded.
  EXPECT_EQ(b->GetNormalImage(), "file='button_normal.bmp' corner='3,3,3,3'");
  EXPECT_EQ(b->GetFixedWidth(), 70);
  // An attribute set on the control itself overrides the default width.
  EXPECT_EQ(manager.FindControl("c")->GetFixedWidth(), 20);
}

}  // namespace
}  // namespace tellaro::kit::test
