// Links inside labels: colours from the window, the hand pointer, and the
// "link" notification with the link's content.
#include <gtest/gtest.h>

#include "tests/ui/kit_test_window.h"
#include "ui/kit/label.h"
#include "ui/kit/markup.h"
#include "ui/kit/text_painter.h"

namespace tellaro::kit::test {
namespace {

// Both colours are opaque, so the premultiplied pixels PixelAt returns equal these constants
// exactly.
constexpr std::uint32_t kLinkColor = 0xFF2379B0;
constexpr std::uint32_t kHoverColor = 0xFFE5484D;

// The first link starts at the label's left edge; a 60-pixel gap keeps the
// second one apart from it.
constexpr const char* kLayout = R"(<Window linkfontcolor="#FF2379B0" linkhoverfontcolor="#FFE5484D">
  <Font name="Sans" size="20" default="true" />
  <VerticalLayout bkcolor="#FFFFFFFF">
    <Label name="links" height="40" showhtml="true" text="{a}MMMM{/a}{x 60}{a https://example.org/top-up}WWWW{/a} tail" />
    <Label name="plain" height="40" text="{a}MMMM{/a}" />
    <Control />
  </VerticalLayout>
</Window>)";

class LabelLinkTest : public ::testing::Test, public HeadlessFixture {
 protected:
  void SetUp() override {
    window_ = std::make_unique<LayoutWindow>(kLayout);
    ASSERT_NE(window_->Create(nullptr, "t", WS_POPUP, 0, 0, 0, 400, 200), nullptr);
    window_->manager().UpdateLayout();
    label_ = window_->Find<CLabelUI>("links");
    // A 1x1 surface exists only to give a cairo context for measuring "MMMM" in the window's
    // default font; the probe points below are derived from that width.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(surface);
    first_width_ = MeasureTextWidth(cr, window_->manager().Fonts(), "MMMM", -1);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    // A width above 20 keeps the probe points inside the first link and apart from each other.
    ASSERT_GT(first_width_, 20);
  }

  // y 20 is the middle of the 40-pixel label.
  Point InFirst() const { return {first_width_ / 2, 20}; }
  // Ten pixels into the second link past the 60-pixel gap: with a first width of 80 this is x 150.
  Point InSecond() const { return {first_width_ + 60 + 10, 20}; }
  // The middle of the gap, 30 pixels past the first link.
  Point InGap() const { return {first_width_ + 30, 20}; }

  // The cursor the headless backend last set for this window.
  Cursor CursorNow() const { return HeadlessBackend::Native(*window_)->cursor(); }

  // How many pixels of the link area carry `argb`.
  int PixelsOf(Point link, std::uint32_t argb) {
    // Scans a 16-pixel-wide band around the probe's x over rows 5 to 34, inside the first label,
    // and counts exact ARGB matches.
    cairo_surface_t* surface = window_->manager().RenderToSurface();
    int count = 0;
    for (int y = 5; y < 35; ++y)
      for (int x = link.x - 8; x < link.x + 8; ++x)
        if (PixelAt(surface, x, y) == argb) ++count;
    cairo_surface_destroy(surface);
    return count;
  }

  // Keeps only notifications of type "link", dropping any others the clicks cause.
  std::vector<TNotifyUI> Links() const {
    std::vector<TNotifyUI> out;
    for (const TNotifyUI& n : window_->notes().seen)
      if (n.sType == "link") out.push_back(n);
    return out;
  }

  std::unique_ptr<LayoutWindow> window_;
  CLabelUI* label_ = nullptr;
  int first_width_ = 0;
};

// Each link keeps its target (empty when none is given) and its text; a closing tag without an
// opening one makes no link.
TEST_F(LabelLinkTest, MarkupNumbersLinksAndKeepsTargets) {
  struct Case {
    const char* source;
    std::vector<std::pair<std::string, std::string>> links;  // target, text
  };
  const Case cases[] = {
      {"{a}呼叫{/a}", {{"", "呼叫"}}},
      {"x{a http://h/p}site{/a} {a}two{/a}", {{"http://h/p", "site"}, {"", "two"}}},
      // An unclosed link ends where the next one begins, or at the end.
      {"{a}在线充值{a}", {{"", "在线充值"}, {"", ""}}},
      {"{a}open", {{"", "open"}}},
      {"no link{/a}", {}},
  };
  for (const Case& c : cases) {
    MarkupText m = ParseMarkup(c.source);
    ASSERT_EQ(m.links.size(), c.links.size()) << c.source;
    for (std::size_t i = 0; i < c.links.size(); ++i) {
      EXPECT_EQ(m.links[i].target, c.links[i].first) << c.source;
      EXPECT_EQ(m.links[i].text, c.links[i].second) << c.source;
    }
  }
}

// Link 0 has no target, so its content is its text; link 1 gives its target; indexes outside the
// two links give an empty string.
TEST_F(LabelLinkTest, LinkContentIsTargetOrText) {
  EXPECT_EQ(label_->GetLinkContent(0), "MMMM");
  EXPECT_EQ(label_->GetLinkContent(1), "https://example.org/top-up");
  EXPECT_EQ(label_->GetLinkContent(2), "");
  EXPECT_EQ(label_->GetLinkContent(-1), "");
}

// Before any hover the first link is drawn in the link colour only.
TEST_F(LabelLinkTest, HoverShowsHandAndHoverColourOnThatLinkOnly) {
  EXPECT_GT(PixelsOf(InFirst(), kLinkColor), 0);
  EXPECT_EQ(PixelsOf(InFirst(), kHoverColor), 0);

  // Hovering one link switches only that link to the hover colour and shows the hand.
  backend().MouseMove(*window_, InFirst());
  EXPECT_EQ(CursorNow(), Cursor::kHand);
  EXPECT_GT(PixelsOf(InFirst(), kHoverColor), 0);
  EXPECT_EQ(PixelsOf(InSecond(), kHoverColor), 0);
  EXPECT_GT(PixelsOf(InSecond(), kLinkColor), 0);

  backend().MouseMove(*window_, InGap());
  EXPECT_EQ(CursorNow(), Cursor::kArrow);
  EXPECT_EQ(PixelsOf(InFirst(), kHoverColor), 0);

  backend().MouseMove(*window_, InSecond());
  EXPECT_EQ(CursorNow(), Cursor::kHand);
  EXPECT_GT(PixelsOf(InSecond(), kHoverColor), 0);

  // Markup off: the braces are text, not a link.
  backend().MouseMove(*window_, {first_width_ / 2, 60});
  // At y 60 the pointer is over the "plain" label, which has no showhtml.
  EXPECT_EQ(CursorNow(), Cursor::kArrow);
}

// A link notification needs the press and the release on the same link; the last case releases at
// y 150, below both labels.
TEST_F(LabelLinkTest, ClickOnLinkNotifiesItsIndex) {
  struct Case {
    Point down;
    Point up;
    int link;  // -1: no notification
  };
  const Case cases[] = {
      {InFirst(), InFirst(), 0},
      {InSecond(), InSecond(), 1},
      {InGap(), InGap(), -1},
      {InFirst(), InSecond(), -1},  // released on another link
      {InFirst(), {first_width_ / 2, 150}, -1},
  };
  for (const Case& c : cases) {
    // Cleared so that each case sees only the notifications of its own press and release.
    window_->notes().seen.clear();
    backend().MouseDown(*window_, c.down);
    backend().MouseUp(*window_, c.up);
    std::vector<TNotifyUI> links = Links();
    if (c.link < 0) {
      EXPECT_TRUE(links.empty()) << c.down.x << "->" << c.up.x;
      continue;
    }
    ASSERT_EQ(links.size(), 1u) << c.down.x;
    EXPECT_EQ(links[0].pSender, label_);
    // The link's index is carried in wParam.
    EXPECT_EQ(links[0].wParam, static_cast<WPARAM>(c.link));
  }
}

// A disabled label shows no hand and sends no link notification on a click.
TEST_F(LabelLinkTest, DisabledLabelIgnoresLinks) {
  label_->SetEnabled(false);
  backend().MouseMove(*window_, InFirst());
  EXPECT_EQ(CursorNow(), Cursor::kArrow);
  backend().Click(*window_, InFirst());
  EXPECT_TRUE(Links().empty());
}

}  // namespace
}  // namespace tellaro::kit::test
