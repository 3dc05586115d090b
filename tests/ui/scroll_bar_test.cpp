// The vertical scroll bar of a list longer than its view: skin images for its
// track and thumb, dragging, paging and the wheel.
#include <gtest/gtest.h>

#include "tests/ui/kit_test_window.h"
#include "ui/kit/combo.h"
#include "ui/kit/list.h"
#include "ui/kit/list_element.h"
#include "ui/kit/resources.h"

namespace tellaro::kit::test {
namespace {

// The skin images are filled with distinct solid colours, so a single rendered pixel shows which
// image painted it.
constexpr std::uint32_t kTrack = 0xFFE0E4E8;
constexpr std::uint32_t kThumb = 0xFFB0B8C0;
constexpr std::uint32_t kThumbHot = 0xFF8090A0;
constexpr std::uint32_t kThumbDown = 0xFF506070;
constexpr std::uint32_t kFace = 0xFFFFFFFF;

// 200 x 200 pixels of list: rows of 20 pixels, a bar 8 pixels wide at x 192.
constexpr const char* kLayout = R"(<Window>
  <Default name="VScrollBar" value="width=&quot;8&quot; showbutton1=&quot;false&quot; bknormalimage=&quot;file='track.png' corner='3,3,3,3'&quot; thumbnormalimage=&quot;file='thumb.png' corner='3,3,3,3'&quot; thumbhotimage=&quot;file='thumb_hot.png' corner='3,3,3,3'&quot; thumbpushedimage=&quot;file='thumb_down.png' corner='3,3,3,3'&quot;" />
  <VerticalLayout bkcolor="#FFFFFFFF">
    <List name="list" vscrollbar="true" header="hidden" />
  </VerticalLayout>
</Window>)";

constexpr int kRowHeight = 20;
// The bar covers x 192..200, so x 196 is its middle. With 50 rows the thumb is 200 * 200 / 1000 =
// 40 pixels tall from y 0, so y 20 is its centre.
constexpr Point kThumbCentre{196, 20};

class ScrollBarTest : public ::testing::Test, public HeadlessFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(WriteZip(folder_.path() + "/skin.zip", {{"track.png", MakePng(8, 8, kTrack)},
                                                        {"thumb.png", MakePng(8, 8, kThumb)},
                                                        {"thumb_hot.png", MakePng(8, 8, kThumbHot)},
                                                        {"thumb_down.png", MakePng(8, 8, kThumbDown)}}));
    SetResourceFolder(folder_.path());
    SetResourceArchive("skin.zip");
    // Each test gets a fresh window, and a test may replace it with one built from a changed
    // layout.
    window_ = std::make_unique<LayoutWindow>(kLayout);
    ASSERT_NE(window_->Create(nullptr, "t", WS_POPUP, 0, 0, 0, 200, 200), nullptr);
    list_ = window_->Find<CListUI>("list");
  }
  void TearDown() override {
    SetResourceArchive("");
    SetResourceFolder("");
  }

  void AddRows(int count) {
    for (int i = 0; i < count; ++i) {
      auto* row = new CListLabelElementUI;
      row->SetFixedHeight(kRowHeight);
      row->SetText("row " + std::to_string(i));
      list_->Add(row);
    }
    // Row positions and the scroll range are only computed by the layout pass, so checks made
    // without it would see stale values.
    window_->manager().UpdateLayout();
  }

  std::uint32_t Pixel(Point pt) {
    // The whole window is rendered again on every call, so each pixel reflects the most recent
    // input.
    cairo_surface_t* surface = window_->manager().RenderToSurface();
    const std::uint32_t pixel = PixelAt(surface, pt.x, pt.y);
    cairo_surface_destroy(surface);
    return pixel;
  }

  // Index of the row shown at the top of the view.
  int TopRow() {
    // A point one pixel below the top edge hits the row shown first, and that row's index tells
    // how far the list has scrolled.
    CControlUI* hit = window_->manager().FindControl(Point{50, 1});
    return list_->GetItemIndex(hit);
  }

  int ScrollPos() const { return list_->GetList()->GetScrollPos(); }

  TempFolder folder_;
  std::unique_ptr<LayoutWindow> window_;
  CListUI* list_ = nullptr;
};

TEST_F(ScrollBarTest, ShortListHasNoBar) {
  // Five 20-pixel rows take 100 of the 200 pixels, so there is nothing to scroll.
  AddRows(5);
  EXPECT_EQ(list_->GetList()->GetScrollRange(), 0);
  EXPECT_EQ(Pixel(kThumbCentre), kFace);
  EXPECT_EQ(Pixel({196, 150}), kFace);
  // Rows take the whole width.
  EXPECT_EQ(list_->GetItemAt(0)->GetPos().right, 200);
}

TEST_F(ScrollBarTest, LongListPaintsTrackAndThumbFromSkin) {
  AddRows(50);
  // 1000 pixels of rows in a 200-pixel view: the thumb is a fifth of the bar.
  EXPECT_EQ(list_->GetList()->GetScrollRange(), 800);
  // With the bar showing, rows end at 200 - 8 = 192.
  EXPECT_EQ(list_->GetItemAt(0)->GetPos().right, 192);
  EXPECT_EQ(Pixel(kThumbCentre), kThumb);
  // y 38 still lies inside the 40-pixel thumb, while y 150 lies on the track below it.
  EXPECT_EQ(Pixel({196, 38}), kThumb);
  EXPECT_EQ(Pixel({196, 150}), kTrack);
  EXPECT_NE(Pixel({100, 150}), kTrack);
}

TEST_F(ScrollBarTest, ThumbLightsUpUnderMouseAndWhileDragged) {
  AddRows(50);
  // The thumb paints hot on hover and pushed while pressed. It returns to hot on release while the
  // mouse is still over it, and to normal once the mouse leaves.
  backend().MouseMove(*window_, kThumbCentre);
  EXPECT_EQ(Pixel(kThumbCentre), kThumbHot);
  backend().MouseDown(*window_, kThumbCentre);
  EXPECT_EQ(Pixel(kThumbCentre), kThumbDown);
  backend().MouseUp(*window_, kThumbCentre);
  EXPECT_EQ(Pixel(kThumbCentre), kThumbHot);
  backend().MouseMove(*window_, {100, 100});
  EXPECT_EQ(Pixel(kThumbCentre), kThumb);
}

TEST_F(ScrollBarTest, ListsOwnStyleOverridesWindowDefault) {
  std::string layout = kLayout;
  // 15 is the length of header="hidden", so the list's own scroll bar style is inserted right
  // after that attribute.
  layout.replace(layout.find(R"(header="hidden")"), 15,
                 R"(header="hidden" vscrollbarstyle="width=&quot;12&quot; thumbnormalimage=&quot;file='thumb_down.png' corner='3,3,3,3'&quot;")");
  window_ = std::make_unique<LayoutWindow>(layout);
  ASSERT_NE(window_->Create(nullptr, "t", WS_POPUP, 0, 0, 0, 200, 200), nullptr);
  list_ = window_->Find<CListUI>("list");
  AddRows(50);
  // The list's width of 12 replaces the default 8, so rows end at 188 and the bar's middle is x
  // 194.
  EXPECT_EQ(list_->GetItemAt(0)->GetPos().right, 188);
  EXPECT_EQ(Pixel({194, 20}), kThumbDown);
  // The track image is not named in the list's style and still comes from the window default.
  EXPECT_EQ(Pixel({194, 150}), kTrack);
}

// A combo box's drop list of ten 24-pixel rows in a 150-pixel box.
TEST_F(ScrollBarTest, ComboDropListScrollsWithItsBar) {
  std::string layout = kLayout;
  // The length runs from "<List " through the closing "/>", so the whole List element is replaced
  // by a 24-pixel combo and a filler control.
  layout.replace(layout.find("<List "), layout.find("/>", layout.find("<List ")) + 2 - layout.find("<List "),
                 R"(<Combo name="combo" height="24" dropboxsize="0,150" /><Control />)");
  window_ = std::make_unique<LayoutWindow>(layout);
  ASSERT_NE(window_->Create(nullptr, "t", WS_POPUP, 0, 0, 0, 200, 200), nullptr);
  auto* combo = window_->Find<CComboUI>("combo");
  for (int i = 0; i < 10; ++i) {
    auto* row = new CListLabelElementUI;
    row->SetFixedHeight(24);
    row->SetText("number " + std::to_string(i));
    combo->Add(row);
  }
  window_->manager().UpdateLayout();
  combo->ShowDropList(true);
  // The box spans y 24..174 inside a 1-pixel frame; the bar is x 191..199.
  const Rect box = window_->manager().GetOverlay()->GetPos();
  // 150 pixels high from the bottom of the 24-pixel combo; inside the 1-pixel frame the view
  // covers y 25..173, which is 148 pixels.
  ASSERT_EQ(box, (Rect{0, 24, 200, 174}));
  // The bar covers x 191..199, so x 195 is its middle. The 91-pixel thumb starts at y 25, so y 45
  // lies inside it.
  const Point thumb{195, 45};
  EXPECT_EQ(Pixel(thumb), kThumb);
  EXPECT_EQ(Pixel({195, 160}), kTrack);
  EXPECT_EQ(combo->GetItemAt(0)->GetPos().right, 191);

  // 240 pixels of rows in a 148-pixel view: 92 to scroll. The thumb is
  // 148 * 148 / 240 = 91 pixels, so it travels 57 pixels for those 92.
  backend().MouseDown(*window_, thumb);
  EXPECT_EQ(Pixel(thumb), kThumbDown);
  // 28 pixels of thumb travel give 28 * 92 / 57, about 45 pixels of scroll.
  backend().MouseMove(*window_, {195, 45 + 28});
  backend().MouseUp(*window_, {195, 45 + 28});
  EXPECT_TRUE(combo->IsDropped());
  // The first row starts 45 pixels above the view's top edge at y 25.
  EXPECT_EQ(combo->GetItemAt(0)->GetPos().top, 25 - 45);

  // Each wheel notch moves this drop list 30 pixels: from 45 to 75.
  backend().Wheel(*window_, {100, 100}, -120);
  EXPECT_EQ(combo->GetItemAt(0)->GetPos().top, 25 - 75);
  backend().Wheel(*window_, {100, 100}, -120);
  // 75 + 30 = 105 would pass the 92-pixel range. The scroll clamps at 92, and the last row ends at
  // 25 + 240 - 92 = 173, the bottom of the view.
  EXPECT_EQ(combo->GetItemAt(9)->GetPos().bottom, 173);
  // One notch up returns the scroll to 92 - 30 = 62.
  backend().Wheel(*window_, {100, 100}, 120);

  // A row picked after scrolling is the row under the mouse: 62 pixels down.
  backend().Click(*window_, {100, 30});
  // Picking a row closes the drop list. y 30 is 5 pixels into the view, plus 62 scrolled, gives
  // 67, and 67 / 24 is row 2.
  EXPECT_FALSE(combo->IsDropped());
  EXPECT_EQ(combo->GetCurSel(), 2);
}

// One input script: its name becomes the test name, act drives the mouse or wheel, and scroll_pos
// is the expected position afterwards.
struct ScrollCase {
  const char* name;
  void (*act)(HeadlessBackend&, CWindowWnd&);
  int scroll_pos;
};

class ScrollBarInput : public ScrollBarTest, public ::testing::WithParamInterface<ScrollCase> {};

TEST_P(ScrollBarInput, MovesTheContent) {
  AddRows(50);
  GetParam().act(backend(), *window_);
  // Lets the scroll settle into row positions before the top row is read.
  window_->manager().UpdateLayout();
  EXPECT_EQ(ScrollPos(), GetParam().scroll_pos);
  // With 20-pixel rows, a scroll of 400 puts row 20 at the top.
  EXPECT_EQ(TopRow(), GetParam().scroll_pos / kRowHeight);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScrollBarInput,
    ::testing::Values(
        // The thumb has 160 pixels to travel for 800 pixels of content.
        ScrollCase{"DragThumbHalfway",
                   [](HeadlessBackend& b, CWindowWnd& w) {
                     // The thumb moves from centre y 20 to y 100, which is 80 of its 160 pixels of
                     // travel and so half of 800.
                     b.MouseDown(w, kThumbCentre);
                     b.MouseMove(w, {150, 100});  // the drag holds when the mouse leaves the bar
                     b.MouseUp(w, {150, 100});
                   },
                   400},
        ScrollCase{"DragThumbPastTheEnd",
                   [](HeadlessBackend& b, CWindowWnd& w) {
                     b.MouseDown(w, kThumbCentre);
                     // Dragging far below the bar stops at the end of the range, 800.
                     b.MouseMove(w, {196, 400});
                     b.MouseUp(w, {196, 400});
                   },
                   800},
        ScrollCase{"MoveAfterReleaseDoesNothing",
                   [](HeadlessBackend& b, CWindowWnd& w) {
                     b.MouseDown(w, kThumbCentre);
                     b.MouseUp(w, kThumbCentre);
                     // Once the button is released, movement no longer drags the thumb, so the
                     // list stays at 0.
                     b.MouseMove(w, {196, 150});
                   },
                   0},
        ScrollCase{"ClickOnTrackPagesDown",
                   [](HeadlessBackend& b, CWindowWnd& w) {
                     // A click on the track below the thumb pages down by the view's height, 200.
                     b.Click(w, {196, 150});
                   },
                   200},
        ScrollCase{"WheelOverRows",
                   [](HeadlessBackend& b, CWindowWnd& w) {
                     // Each notch over these rows scrolls 60 pixels, so two notches give 120.
                     b.Wheel(w, {100, 100}, -120);
                     b.Wheel(w, {100, 100}, -120);
                   },
                   120},
        ScrollCase{"WheelUpAtTopStays",
                   [](HeadlessBackend& b, CWindowWnd& w) {
                     // Scrolling up from the top stays at 0 rather than going negative.
                     b.Wheel(w, {100, 100}, 120);
                   },
                   0}),
    [](const ::testing::TestParamInfo<ScrollCase>& param) { return param.param.name; });

}  // namespace
}  // namespace tellaro::kit::test
