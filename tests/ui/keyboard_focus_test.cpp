// Keyboard focus of the kit on the headless backend: the order Tab follows,
// the keys a focused control takes, the default button and the focus ring.
#include "ui/kit/keyboard_focus.h"

#include <gtest/gtest.h>

#include "tests/ui/kit_test_window.h"
#include "ui/kit/edit.h"
#include "ui/kit/option.h"

namespace tellaro::kit::test {
namespace {

using tellaro::testing::PixelAt;

// Compared by RGB only in the ring test, since the alpha byte is masked off there; it matches the
// window's defaultfontcolor.
constexpr std::uint32_t kTextColor = 0xFF102030;

// The form has tab stops mixed with controls that must be skipped: a hidden button, a disabled
// one, a hidden layout holding a button, plain labels, and the entries inside the combo and list,
// which must not become stops of their own. Button "ok" is the window's default button.
constexpr const char* kLayout = R"(<Window defaultfontcolor="#FF102030">
  <Font name="Sans" size="12" default="true" />
  <VerticalLayout bkcolor="#FFFFFFFF">
    <HorizontalLayout height="24">
      <Label name="title" text="Title" />
      <Button name="close" text="x" width="24" />
    </HorizontalLayout>
    <VerticalLayout name="form" childpadding="2">
      <Label name="caption" height="16" text="Name" />
      <Edit name="user" height="22" />
      <Edit name="pwd" height="22" password="true" />
      <Option name="remember" height="18" text="Remember" />
      <Button name="hidden" height="18" visible="false" />
      <Button name="off" height="18" enabled="false" />
      <VerticalLayout name="folded" height="18" visible="false"><Button name="inside_hidden" /></VerticalLayout>
      <HorizontalLayout height="18">
        <Option name="a" group="g" text="a" selected="true" />
        <Option name="b" group="g" text="b" />
        <Option name="c" group="g" text="c" />
      </HorizontalLayout>
      <Combo name="combo" height="22">
        <ListLabelElement name="c0" text="one" />
        <ListLabelElement name="c1" text="two" />
      </Combo>
      <List name="list" height="60" header="hidden">
        <ListLabelElement name="row0" text="a" height="18" />
        <ListLabelElement name="row1" text="b" height="18" />
      </List>
      <Slider name="slider" min="0" max="10" value="5" step="1" height="16" />
      <Button name="ok" text="OK" height="24" default="true" />
    </VerticalLayout>
  </VerticalLayout>
</Window>)";

// Passed as the mods of a Key to send Shift+Tab.
constexpr LPARAM kShift = KEYMOD_SHIFT;

// One key press; mods left at 0 means no modifier is held.
struct Key {
  UINT vk;
  LPARAM mods = 0;
};

// One row of the key table; only the last notification is checked, so earlier notes from the same
// keys may be anything.
struct KeyCase {
  const char* what;
  const char* start;  // control focused first by the keyboard ("" for none)
  std::vector<Key> keys;
  const char* focus;  // control focused afterwards
  const char* note;   // last notification the keys caused
  const char* note_sender;
};

// The base class HeadlessFixture installs the headless backend when it is constructed, which is
// before SetUp creates the window on it.
class KeyboardFocusTest : public ::testing::Test, public HeadlessFixture {
 protected:
  void SetUp() override {
    window_ = std::make_unique<LayoutWindow>(kLayout);
    ASSERT_NE(window_->Create(nullptr, "t", WS_POPUP, 0, 0, 0, 300, 400), nullptr);
    // Laying out here gives every control a position, which the ring test reads from "ok".
    window_->manager().UpdateLayout();
  }
  CControlManagerUI& manager() { return window_->manager(); }
  // Gives an empty name when nothing has the focus, so a comparison still works without a null
  // check.
  std::string FocusName() { return manager().GetFocus() ? manager().GetFocus()->GetName() : std::string(); }

  std::unique_ptr<LayoutWindow> window_;
};

// Hidden, disabled and hidden-parent controls and the labels are absent, and the combo's entries
// and list's rows appear only as "combo" and "list".
TEST_F(KeyboardFocusTest, TabVisitsShownEnabledTabStopsInLayoutOrderAndNotTheirRows) {
  std::vector<std::string> names;
  for (CControlUI* c : TabOrder(manager().GetRoot())) names.push_back(c->GetName());
  EXPECT_EQ(names, (std::vector<std::string>{"close", "user", "pwd", "remember", "a", "b", "c", "combo", "list",
                                             "slider", "ok"}));
}

// All cases share one window, so selections made by earlier cases persist; the checks after the
// loop rely on that order ("a" ends deselected because "c" was selected last).
TEST_F(KeyboardFocusTest, KeysMoveTheFocusAndPressWhatItShows) {
  const std::vector<KeyCase> cases = {
      {"Tab from nothing starts at the first stop", "", {{VK_TAB}}, "close", "setfocus", "close"},
      {"Tab moves on", "user", {{VK_TAB}}, "pwd", "setfocus", "pwd"},
      {"Tab passes hidden and disabled controls", "remember", {{VK_TAB}}, "a", "setfocus", "a"},
      {"Tab wraps to the first stop", "ok", {{VK_TAB}}, "close", "setfocus", "close"},
      {"Shift+Tab goes back", "pwd", {{VK_TAB, kShift}}, "user", "setfocus", "user"},
      {"Shift+Tab wraps to the last stop", "close", {{VK_TAB, kShift}}, "ok", "setfocus", "ok"},
      {"Space toggles a check box", "remember", {{VK_SPACE}}, "remember", "selectchanged", "remember"},
      {"Enter presses the focused button, not the default", "close", {{VK_RETURN}}, "close", "click", "close"},
      {"Space presses the focused button", "ok", {{VK_SPACE}}, "ok", "click", "ok"},
      {"Enter in a field presses the default button", "user", {{VK_RETURN}}, "user", "click", "ok"},
      {"Enter in a list presses the default button", "list", {{VK_RETURN}}, "list", "click", "ok"},
      {"Right moves through an option group", "a", {{VK_RIGHT}}, "b", "selectchanged", "b"},
      {"Left wraps round an option group", "a", {{VK_LEFT}}, "c", "selectchanged", "c"},
      {"Down selects the next entry of a combo", "combo", {{VK_DOWN}}, "combo", "itemselect", "combo"},
      {"Down selects the next row of a list", "list", {{VK_DOWN}, {VK_DOWN}}, "list", "itemselect", "list"},
      {"Right raises a slider", "slider", {{VK_RIGHT}}, "slider", "valuechanged", "slider"},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.what);
    // An empty start clears the focus by passing nullptr, which is how the first case starts from
    // no focused control.
    manager().SetFocus(*c.start ? manager().FindControl(c.start) : nullptr, true);
    // Cleared after SetFocus so that notifications caused by placing the start focus are not
    // mistaken for those of the keys.
    window_->notes().seen.clear();
    for (const Key& key : c.keys) backend().KeyPress(*window_, key.vk, key.mods);
    EXPECT_EQ(FocusName(), c.focus);
    const auto& seen = window_->notes().seen;
    // Asserted because back() on an empty vector would be undefined; every case must cause at
    // least one notification.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().sType, c.note);
    EXPECT_EQ(seen.back().pSender->GetName(), c.note_sender);
  }
  // Space toggled "remember" once; the group's last change was Left wrapping from "a" to "c",
  // which deselected "a".
  EXPECT_TRUE(window_->Find<COptionUI>("remember")->IsSelected());
  EXPECT_TRUE(window_->Find<COptionUI>("c")->IsSelected());
  EXPECT_FALSE(window_->Find<COptionUI>("a")->IsSelected());
}

// Tab in an edit must move the focus instead of inserting a tab character, so the text stays
// "abc".
TEST_F(KeyboardFocusTest, TabTypesNothingIntoAField) {
  auto* user = window_->Find<CEditUI>("user");
  user->SetText("abc");
  manager().SetFocus(user, true);
  backend().KeyPress(*window_, VK_TAB);
  EXPECT_EQ(user->GetText(), "abc");
  EXPECT_EQ(FocusName(), "pwd");
}

TEST_F(KeyboardFocusTest, TheRingShowsWhereTheKeyboardMovedTheFocusButNotWhereTheMouseClicked) {
  CControlUI* ok = manager().FindControl("ok");
  // Taken once; the button's position does not change between the renders below.
  const Rect r = ok->GetPos();
  // Pixels of the ring's top line, which lies two pixels inside the button.
  auto ring_pixels = [&] {
    // A fresh render each call, so the count reflects the current focus state; the surface is
    // destroyed before returning.
    cairo_surface_t* surface = manager().RenderToSurface();
    int n = 0;
    // Skips three pixels at each end and counts pixels on row top+2 whose RGB equals the text
    // colour.
    for (int x = r.left + 3; x < r.right - 3; ++x)
      n += (PixelAt(surface, x, r.top + 2) & 0xFFFFFF) == (kTextColor & 0xFFFFFF);
    cairo_surface_destroy(surface);
    return n;
  };
  // Baseline of matching pixels without a ring, so anything the button draws in that colour anyway
  // is not counted as ring.
  const int none = ring_pixels();
  // Starting at "slider", one Tab reaches "ok", so the focus arrives by keyboard.
  manager().SetFocus(manager().FindControl("slider"), true);
  backend().KeyPress(*window_, VK_TAB);
  ASSERT_EQ(FocusName(), "ok");
  // Requires at least a third of the scanned pixels, as a dotted line gives: a 100-pixel button
  // scans 94 pixels and needs 31 more than the baseline.
  EXPECT_GE(ring_pixels() - none, (r.Width() - 6) / 3) << "a dotted line in the window's text colour";
  // A click in the middle keeps "ok" focused, but since the mouse moved the focus the ring must be
  // hidden and the row back at its baseline.
  backend().Click(*window_, {(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  EXPECT_EQ(FocusName(), "ok");
  EXPECT_FALSE(manager().IsFocusShown());
  EXPECT_EQ(ring_pixels(), none);
}

}  // namespace
}  // namespace tellaro::kit::test
