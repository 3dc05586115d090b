// Selection, clipboard and limits of the edit control, driven by keys and
// the mouse through the headless backend.
#include <gtest/gtest.h>

#include <variant>

#include "tests/ui/kit_test_window.h"
#include "ui/kit/edit.h"
#include "ui/kit/text_painter.h"

namespace tellaro::kit::test {
namespace {

// "edit" holds at most 8 characters and has a 4-pixel left text padding, which XOf adds. "pwd" is
// a password field and "ro" is read-only. The empty Control takes the remaining height.
constexpr const char* kLayout = R"(<Window>
  <Font name="Sans" size="14" default="true" />
  <VerticalLayout>
    <Edit name="edit" height="30" maxchar="8" textpadding="4,0,4,0" />
    <Edit name="pwd" height="30" password="true" />
    <Edit name="ro" height="30" readonly="true" />
    <Control />
  </VerticalLayout>
</Window>)";

// A key with its modifier flags; the default is no modifiers.
struct Key {
  UINT vk;
  LPARAM mods = 0;
};
using Step = std::variant<Key, const char*>;  // a key, or text an input method commits

constexpr LPARAM kShift = KEYMOD_SHIFT;
constexpr LPARAM kCtrl = KEYMOD_CONTROL;

// HeadlessFixture supplies backend(), which fakes keys, the mouse and the clipboard. SetUp builds
// a new window for each test.
class EditSelectionTest : public ::testing::Test, public HeadlessFixture {
 protected:
  void SetUp() override {
    window_ = std::make_unique<LayoutWindow>(kLayout);
    // The layout must be updated before Find and GetPos return real positions.
    ASSERT_NE(window_->Create(nullptr, "t", WS_POPUP, 0, 0, 0, 300, 200), nullptr);
    window_->manager().UpdateLayout();
    edit_ = window_->Find<CEditUI>("edit");
  }

  // The text is set before focusing, which replaces any text and selection left by an earlier
  // case.
  void Focus(CEditUI* edit, std::string_view text) {
    edit->SetText(text);
    edit->SetFocus();
  }
  // Steps run in order; a string step is delivered as text committed by an input method, not as
  // key presses.
  void Run(const std::vector<Step>& steps) {
    for (const Step& step : steps) {
      if (const Key* key = std::get_if<Key>(&step)) backend().KeyPress(*window_, key->vk, key->mods);
      else backend().TypeText(*window_, std::get<const char*>(step));
    }
  }
  // Counts every "textchanged" notification seen since the window was created, so tests compare
  // running totals.
  int TextChanges() const {
    int n = 0;
    for (const TNotifyUI& m : window_->notes().seen) n += m.sType == "textchanged";
    return n;
  }
  // Window x of the boundary before character `index` of the edit's text.
  int XOf(std::string_view text, std::size_t chars) {
    // A 1×1 scratch surface only supplies a cairo context to measure text with the window's fonts.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(surface);
    std::string prefix(text.substr(0, chars));
    const int w = MeasureTextWidth(cr, window_->manager().Fonts(), prefix, -1);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    // The 4 is the edit's left text padding; the result assumes the text is not scrolled.
    return edit_->GetPos().left + 4 + w;
  }

  std::unique_ptr<LayoutWindow> window_;
  CEditUI* edit_ = nullptr;
};

TEST_F(EditSelectionTest, KeysSelectReplaceAndUseClipboard) {
  struct Case {
    const char* name;
    const char* start;      // text before; the caret at its end
    const char* clipboard;  // before
    std::vector<Step> steps;
    const char* text;  // after
    std::size_t sel_start, sel_end;
    const char* clipboard_after;
  };
  // Every case runs on the same edit, starting from its own text and clipboard. Positions are in
  // characters: in "paste over selection uses its room", "h" is selected, which leaves room for
  // one character, so only 电 of the pasted text goes in, and the caret ends at 8.
  const Case cases[] = {
      {"shift left selects", "abcd", "", {Key{VK_LEFT, kShift}, Key{VK_LEFT, kShift}}, "abcd", 2, 4, ""},
      {"typing replaces selection", "abcd", "", {Key{VK_LEFT, kShift}, Key{VK_LEFT, kShift}, "Z"}, "abZ", 3, 3, ""},
      {"left collapses to start", "abcd", "", {Key{VK_HOME, kShift}, Key{VK_LEFT}}, "abcd", 0, 0, ""},
      {"right collapses to end", "abcd", "", {Key{VK_HOME}, Key{VK_END, kShift}, Key{VK_RIGHT}}, "abcd", 4, 4, ""},
      {"shift home from middle", "abcd", "", {Key{VK_LEFT}, Key{VK_HOME, kShift}}, "abcd", 0, 3, ""},
      {"backspace deletes selection", "abcd", "", {Key{VK_HOME}, Key{VK_RIGHT, kShift}, Key{VK_RIGHT, kShift}, Key{VK_BACK}},
       "cd", 0, 0, ""},
      {"delete deletes selection", "abcd", "", {Key{'A', kCtrl}, Key{VK_DELETE}}, "", 0, 0, ""},
      {"select all and copy", "电话123", "old", {Key{'A', kCtrl}, Key{'C', kCtrl}}, "电话123", 0, 5, "电话123"},
      {"copy without selection keeps clipboard", "abc", "old", {Key{'C', kCtrl}}, "abc", 3, 3, "old"},
      {"cut", "电话123", "", {Key{VK_LEFT, kShift}, Key{VK_LEFT, kShift}, Key{'X', kCtrl}}, "电话1", 3, 3, "23"},
      {"paste at caret", "ad", "bc", {Key{VK_LEFT}, Key{'V', kCtrl}}, "abcd", 3, 3, "bc"},
      {"paste replaces selection", "abcd", "号码", {Key{'A', kCtrl}, Key{'V', kCtrl}}, "号码", 2, 2, "号码"},
      {"paste keeps first line", "", "12\r\n34", {Key{'V', kCtrl}}, "12", 2, 2, "12\r\n34"},
      // The limit is 8 characters, counted as characters.
      {"paste cut at limit", "abcdef", "电话号码", {Key{'V', kCtrl}}, "abcdef电话", 8, 8, "电话号码"},
      {"paste over selection uses its room", "abcdefgh", "电话号码", {Key{VK_LEFT, kShift}, Key{'V', kCtrl}},
       "abcdefg电", 8, 8, "电话号码"},
      {"typing at limit does nothing", "abcdefgh", "", {"x"}, "abcdefgh", 8, 8, ""},
      {"typing over selection at limit", "abcdefgh", "", {Key{VK_LEFT, kShift}, "话"}, "abcdefg话", 8, 8, ""},
      {"ctrl letters type nothing", "ab", "", {Key{'B', kCtrl}, Key{'Q', kCtrl}}, "ab", 2, 2, ""},
  };
  // SCOPED_TRACE adds the case name to any failure inside the loop.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    backend().SetClipboardText(c.clipboard);
    Focus(edit_, c.start);
    Run(c.steps);
    EXPECT_EQ(edit_->GetText(), c.text);
    EXPECT_EQ(edit_->GetSelStart(), c.sel_start);
    EXPECT_EQ(edit_->GetSelEnd(), c.sel_end);
    EXPECT_EQ(backend().GetClipboardText(), c.clipboard_after);
  }
}

// Moving the selection and copying do not notify; paste and cut each raise exactly one
// notification.
TEST_F(EditSelectionTest, EachUserChangeNotifiesOnce) {
  Focus(edit_, "abcd");
  Run({Key{VK_LEFT, kShift}, Key{VK_LEFT, kShift}});
  EXPECT_EQ(TextChanges(), 0);
  backend().SetClipboardText("xyz");
  Run({Key{'V', kCtrl}});
  EXPECT_EQ(TextChanges(), 1);
  Run({Key{'A', kCtrl}, Key{'C', kCtrl}});
  EXPECT_EQ(TextChanges(), 1);
  Run({Key{'X', kCtrl}});
  EXPECT_EQ(TextChanges(), 2);
  EXPECT_EQ(edit_->GetText(), "");
}

// In the password field, copy and cut leave both the clipboard and the text as they were, but
// paste still replaces the selection. In the read-only field, copy works and every edit is
// ignored.
TEST_F(EditSelectionTest, PasswordNeverLeavesAndReadOnlyNeverChanges) {
  auto* pwd = window_->Find<CEditUI>("pwd");
  backend().SetClipboardText("kept");
  Focus(pwd, "secret");
  Run({Key{'A', kCtrl}, Key{'C', kCtrl}, Key{'X', kCtrl}});
  EXPECT_EQ(backend().GetClipboardText(), "kept");
  EXPECT_EQ(pwd->GetText(), "secret");
  Run({Key{'V', kCtrl}});
  EXPECT_EQ(pwd->GetText(), "kept");

  auto* ro = window_->Find<CEditUI>("ro");
  Focus(ro, "fixed");
  Run({Key{'A', kCtrl}, Key{'C', kCtrl}});
  EXPECT_EQ(backend().GetClipboardText(), "fixed");
  Run({Key{'X', kCtrl}, Key{'V', kCtrl}, Key{VK_BACK}, Key{VK_DELETE}, "z"});
  EXPECT_EQ(ro->GetText(), "fixed");
}

// Points 1 pixel inside boundaries 1 and 4 select characters 1 to 4. Typing "ab" over "WWW" turns
// "WWWWWW" into "WabWW".
TEST_F(EditSelectionTest, MouseDragSelectsAndDoubleClickSelectsAll) {
  const std::string text = "WWWWWW";
  Focus(edit_, text);
  const int y = edit_->GetPos().top + 15;
  backend().MouseDown(*window_, {XOf(text, 1) + 1, y});
  EXPECT_EQ(edit_->GetCaret(), 1u);
  EXPECT_EQ(edit_->GetSelStart(), edit_->GetSelEnd());
  backend().MouseMove(*window_, {XOf(text, 4) - 1, y});
  backend().MouseUp(*window_, {XOf(text, 4) - 1, y});
  EXPECT_EQ(edit_->GetSelStart(), 1u);
  EXPECT_EQ(edit_->GetSelEnd(), 4u);
  // Moving after the release changes nothing; typing replaces the selection.
  backend().MouseMove(*window_, {XOf(text, 6), y});
  EXPECT_EQ(edit_->GetSelEnd(), 4u);
  Run({"ab"});
  EXPECT_EQ(edit_->GetText(), "WabWW");

  // A drag leftwards past the start selects from the start.
  backend().MouseDown(*window_, {XOf("WabWW", 3), y});
  // x 0 lies left of the text, so the selection is clamped to the start.
  backend().MouseMove(*window_, {0, y});
  backend().MouseUp(*window_, {0, y});
  EXPECT_EQ(edit_->GetSelStart(), 0u);
  EXPECT_EQ(edit_->GetSelEnd(), 3u);

  // The double click lands inside the text and selects all 5 characters; the pointer shape is
  // checked as well.
  backend().DoubleClick(*window_, {XOf("WabWW", 2), y});
  EXPECT_EQ(edit_->GetSelStart(), 0u);
  EXPECT_EQ(edit_->GetSelEnd(), 5u);
  EXPECT_EQ(HeadlessBackend::Native(*window_)->cursor(), Cursor::kText);
}

TEST_F(EditSelectionTest, SelectionIsPaintedBehindText) {
  Focus(edit_, "WWWW");
  auto paint_at = [&](int x) {
    cairo_surface_t* surface = window_->manager().RenderToSurface();
    const std::uint32_t pixel = PixelAt(surface, x, edit_->GetPos().top + 7);
    cairo_surface_destroy(surface);
    return pixel;
  };
  // The middle of the second character, which falls inside the selection 1 to 3 set below.
  const int inside = (XOf("WWWW", 1) + XOf("WWWW", 2)) / 2;
  const std::uint32_t plain = paint_at(inside);
  edit_->SetSel(1, 3);
  EXPECT_NE(paint_at(inside), plain);
  // Two pixels left of the text start is outside the selection and keeps the plain colour.
  EXPECT_EQ(paint_at(XOf("WWWW", 0) - 2), plain);
  // An empty selection paints nothing, so the pixel returns to its plain colour.
  edit_->SetSel(3, 3);
  EXPECT_EQ(paint_at(inside), plain);
}

}  // namespace
}  // namespace tellaro::kit::test
