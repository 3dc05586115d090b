/*
 * Drives the address book dialog through the headless backend with real clicks, typing, key
 * presses and timer steps. The checks cover the list rows, the edit card addr_edp, search, sorting
 * and deletion. Redial goes through the recording main window, and an error box appears when the
 * database refuses writes. Contacts are seeded before OpenBook so the first listing shows them.
 * Deletion waits on a one-shot timer, and closing or redialing takes effect only after RunPending.
 */
#include "ui/dialogs/address_book/dlg_addr_wnd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dialog_fixture.h"
#include "tests/support/pixels.h"
#include "ui/kit/text_painter.h"
#include "ui/kit/edit.h"
#include "ui/kit/label.h"
#include "ui/kit/option.h"

namespace tellaro::dialogs {
namespace {

using namespace tellaro::kit;

class AddressBookTest : public testing::DialogFixture {
 protected:
  // Caches the list so the row helpers below can address it. They work only on the book opened
  // here.
  CDlgAddrWnd* OpenBook() {
    dialog_ = Open<CDlgAddrWnd>();
    list_ = Find<CListUI>(dialog_, "addr_list");
    EXPECT_NE(list_, nullptr);
    return dialog_;
  }
  std::string Text(int row, std::string_view name) {
    CControlUI* control = InRow(list_, row, name);
    return control ? control->GetText() : "<none>";
  }
  std::vector<std::string> ShownNames() {
    std::vector<std::string> names;
    for (int i = 0; i < list_->GetCount(); ++i) names.push_back(Text(i, "la_name"));
    return names;
  }
  void ClickInRow(int row, std::string_view name) { Click(dialog_, InRow(list_, row, name)); }
  void TypeInto(std::string_view edit, std::string_view text) {
    // The field is cleared first so the typed text replaces what was there.
    Find(dialog_, edit)->SetText("");
    Click(dialog_, edit);
    backend_.TypeText(*dialog_, text);
  }

  CDlgAddrWnd* dialog_ = nullptr;
  CListUI* list_ = nullptr;
};

TEST_F(AddressBookTest, StartListsContactsNewestFirstWithIconLatestCallAndLinks) {
  data_.AddContact("Ann", "5551234", 1);
  const auto bob = data_.AddContact("Bob", "777", 2);
  data_.AddCall("*9777", 1, 1, 30, "2026-04-05 06:07:08");
  OpenBook();

  ASSERT_EQ(list_->GetCount(), 2);
  // Nothing is selected when the dialog opens.
  EXPECT_EQ(list_->GetCurSel(), -1);
  EXPECT_EQ(Text(0, "la_name"), "Bob");
  // The icon markup comes before the number: type 2 shows num_out.png and type 1 shows num_in.png.
  EXPECT_EQ(Text(0, "la_number"), "{i num_out.png}777");
  EXPECT_EQ(Text(0, "la_id"), std::to_string(bob));
  // The contact id is carried in a hidden label.
  EXPECT_FALSE(InRow(list_, 0, "la_id")->IsVisible());
  EXPECT_EQ(Text(1, "la_number"), "{i num_in.png}5551234");
  EXPECT_EQ(Text(0, "redial"), "{a}呼叫{/a}");
  EXPECT_EQ(Text(0, "addr_edit"), "{a}修改{/a}");
  EXPECT_EQ(Text(0, "addr_del"), "{a}删除{/a}");
  // The unnamed label after the number holds the latest call.
  auto* row_box = static_cast<CContainerUI*>(static_cast<CContainerUI*>(list_->GetItemAt(0))->GetItemAt(0));
  // The third child of the row's first box holds the latest call. Bob's comes from "*9777", and
  // Ann has none.
  EXPECT_EQ(row_box->GetItemAt(2)->GetText(), "2026-04-05 06:07:08");
  row_box = static_cast<CContainerUI*>(static_cast<CContainerUI*>(list_->GetItemAt(1))->GetItemAt(0));
  EXPECT_EQ(row_box->GetItemAt(2)->GetText(), "");
  EXPECT_FALSE(Find(dialog_, "addr_edp")->IsVisible());
}

TEST_F(AddressBookTest, HeaderClicksSortDescendingAndAnEditSortsByIdAgain) {
  data_.AddContact("b", "1");
  data_.AddContact("c", "3");
  data_.AddContact("a", "2");
  OpenBook();
  Click(dialog_, "ao_name");
  EXPECT_EQ(ShownNames(), (std::vector<std::string>{"c", "b", "a"}));
  Click(dialog_, "ao_number");
  // Sorting by number, descending, gives c (3), a (2), b (1).
  EXPECT_EQ(ShownNames(), (std::vector<std::string>{"c", "a", "b"}));

  // Row 2 is b in the number sort.
  ClickInRow(2, "addr_edit");  // "b"
  ASSERT_TRUE(Find(dialog_, "addr_edp")->IsVisible());
  EXPECT_EQ(Find(dialog_, "addr_name")->GetText(), "b");
  EXPECT_EQ(Find(dialog_, "addr_number")->GetText(), "1");
  TypeInto("addr_name", "z");
  Click(dialog_, "addr_apply");
  EXPECT_FALSE(Find(dialog_, "addr_edp")->IsVisible());
  // After the save the list is back in id order, newest first: a, c and the renamed z. No row was
  // added.
  EXPECT_EQ(ShownNames(), (std::vector<std::string>{"a", "c", "z"}));
  EXPECT_EQ(data_.Count("addr"), 3);
}

TEST_F(AddressBookTest, EditKeepsTheContactsTypeAndAddCreatesAnOutsideLine) {
  data_.AddContact("Inside", "12", 1);
  OpenBook();
  ClickInRow(0, "addr_edit");
  // The card shows the stored type 1 as addr_in.
  EXPECT_TRUE(Find<COptionUI>(dialog_, "addr_in")->IsSelected());
  EXPECT_FALSE(Find<COptionUI>(dialog_, "addr_out")->IsSelected());
  TypeInto("addr_number", "13");
  Click(dialog_, "addr_apply");
  // The edited contact keeps its type 1 icon.
  EXPECT_EQ(Text(0, "la_number"), "{i num_in.png}13");

  // Add clears every field, including the hidden id, and preselects addr_out.
  Click(dialog_, "addr_add");
  EXPECT_EQ(Find(dialog_, "addr_name")->GetText(), "");
  EXPECT_EQ(Find(dialog_, "addr_number")->GetText(), "");
  EXPECT_EQ(Find(dialog_, "addr_id")->GetText(), "");
  EXPECT_TRUE(Find<COptionUI>(dialog_, "addr_out")->IsSelected());
  EXPECT_FALSE(Find<COptionUI>(dialog_, "addr_in")->IsSelected());
  const std::string name = "O'Hara \"100%\" 陈_静";
  TypeInto("addr_name", name);
  TypeInto("addr_number", "0'1");
  Click(dialog_, "addr_apply");
  ASSERT_EQ(list_->GetCount(), 2);
  EXPECT_EQ(Text(0, "la_name"), name);
  // The new contact is the newest, so it is row 0. It shows the outside-line icon, and every
  // special character is intact.
  EXPECT_EQ(Text(0, "la_number"), "{i num_out.png}0'1");
}

TEST_F(AddressBookTest, ApplyWithAnEmptyFieldOrCancelSavesNothing) {
  OpenBook();
  // With either field empty, Apply closes the card without saving.
  for (const char* missing : {"addr_name", "addr_number"}) {
    Click(dialog_, "addr_add");
    TypeInto("addr_name", "Ann");
    TypeInto("addr_number", "1");
    Find(dialog_, missing)->SetText("");
    Click(dialog_, "addr_apply");
    EXPECT_FALSE(Find(dialog_, "addr_edp")->IsVisible());
  }
  Click(dialog_, "addr_add");
  TypeInto("addr_name", "Ann");
  TypeInto("addr_number", "1");
  Click(dialog_, "addr_cancel");
  EXPECT_FALSE(Find(dialog_, "addr_edp")->IsVisible());
  // Neither the two partial forms nor the cancelled one reached the database.
  EXPECT_EQ(data_.Count("addr"), 0);
  EXPECT_EQ(list_->GetCount(), 0);
}

TEST_F(AddressBookTest, RefusedWritesAreToldAndKeepTheFormAndTheRow) {
  data_.AddContact("keep", "1");
  OpenBook();
  data_.RefuseWrites(true);
  // The box text must start with this prefix and a newline, followed by SQLite's readonly reason.
  const auto told = [&] { return ToldOfRefusedChange("通讯录未能修改："); };

  Click(dialog_, "addr_add");
  TypeInto("addr_name", "Ann");
  TypeInto("addr_number", "2");
  Click(dialog_, "addr_apply");
  EXPECT_TRUE(told());
  // A refused save keeps the card open with the typed text.
  EXPECT_TRUE(Find(dialog_, "addr_edp")->IsVisible());
  EXPECT_EQ(Find(dialog_, "addr_name")->GetText(), "Ann");

  boxes_.QueueAnswer(platform::kIdYes);
  ClickInRow(0, "addr_del");
  // The delete runs when the 100 ms timer fires, fails and is reported, and the row stays.
  backend_.AdvanceTime(100);
  EXPECT_TRUE(told());
  EXPECT_EQ(ShownNames(), (std::vector<std::string>{"keep"}));

  // Once the database takes writes again, the kept form saves as it stands.
  data_.RefuseWrites(false);
  // The same form now saves without any box and closes the card.
  Click(dialog_, "addr_apply");
  EXPECT_TRUE(boxes_.TakeShown().empty());
  EXPECT_FALSE(Find(dialog_, "addr_edp")->IsVisible());
  // Ann is newer than keep, so it is listed first.
  EXPECT_EQ(ShownNames(), (std::vector<std::string>{"Ann", "keep"}));
}

TEST_F(AddressBookTest, SearchMatchesWildcardCharactersLiterally) {
  data_.AddContact("100% sure", "1");
  data_.AddContact("plain", "2");
  data_.AddContact("snake_case", "3");
  OpenBook();
  TypeInto("addr_key", "%");
  Click(dialog_, "addr_search");
  // The "%" matches only the name that contains a literal percent sign.
  EXPECT_EQ(ShownNames(), (std::vector<std::string>{"100% sure"}));
  TypeInto("addr_key", "_");
  Click(dialog_, "addr_search");
  EXPECT_EQ(ShownNames(), (std::vector<std::string>{"snake_case"}));
  // A header click keeps the search.
  Click(dialog_, "ao_lastcall");
  EXPECT_EQ(ShownNames(), (std::vector<std::string>{"snake_case"}));
  Find(dialog_, "addr_key")->SetText("");
  Click(dialog_, "addr_search");
  // An empty keyword lists all three contacts again.
  EXPECT_EQ(list_->GetCount(), 3);
}

TEST_F(AddressBookTest, DeleteAsksAndRemovesTheRowOnlyWhenTheTimerFires) {
  data_.AddContact("keep", "1");
  const auto gone = data_.AddContact("gone", "2");
  data_.AddContact("top", "3");
  OpenBook();

  // Answering No shows the box once with this text and these flags, and even 500 ms later nothing
  // is removed.
  boxes_.QueueAnswer(platform::kIdNo);
  ClickInRow(1, "addr_del");
  auto shown = boxes_.TakeShown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "确定删除该联系人？");
  EXPECT_EQ(shown[0].caption, "");
  EXPECT_EQ(shown[0].flags, platform::kMbYesNo | platform::kMbIconQuestion);
  backend_.AdvanceTime(500);
  EXPECT_EQ(list_->GetCount(), 3);

  boxes_.QueueAnswer(platform::kIdYes);
  ClickInRow(1, "addr_del");
  // Answering Yes selects row 1 and keeps it until the timer fires 100 ms later.
  EXPECT_EQ(list_->GetCurSel(), 1);
  EXPECT_EQ(list_->GetCount(), 3);
  backend_.AdvanceTime(99);
  EXPECT_EQ(list_->GetCount(), 3);
  // At exactly 100 ms the row disappears and the database loses that id.
  backend_.AdvanceTime(1);
  EXPECT_EQ(ShownNames(), (std::vector<std::string>{"top", "keep"}));
  std::int64_t rows = -1;
  data_.db().Query("select count(*) as n from addr where id=?", {gone}, [&](const SqlRow& r) { rows = r.Number("n"); });
  EXPECT_EQ(rows, 0);
  // One-shot: nothing more goes later.
  backend_.AdvanceTime(1000);
  EXPECT_EQ(list_->GetCount(), 2);
}

TEST_F(AddressBookTest, RedialDialsThroughTheMainWindowOnlyWhenTheLineIsFree) {
  data_.AddContact("Ann", "*9'5'");
  OpenBook();
  // With the line busy the click dials nothing and the dialog stays open.
  dialer_.line_free = false;
  ClickInRow(0, "redial");
  backend_.RunPending();
  EXPECT_TRUE(dialer_.dialed.empty());
  EXPECT_FALSE(Deleted(0));

  dialer_.line_free = true;
  ClickInRow(0, "redial");
  // The stored number, quotes and the *9 prefix included, goes to the main window. The dialog then
  // closes itself once pending work runs.
  EXPECT_EQ(dialer_.dialed, (std::vector<std::string>{"*9'5'"}));
  backend_.RunPending();
  EXPECT_TRUE(Deleted(0));
}

TEST_F(AddressBookTest, LongTextsStayWholeAndEndInAnEllipsisInsideTheirColumn) {
  const std::string name(100, 'n');
  const std::string cjk = "很长的名字" + std::string("很长很长很长很长很长很长很长很长很长很长很长很长很长很长");
  data_.AddContact(name, cjk);
  OpenBook();
  for (const char* field : {"la_name", "la_number"}) {
    auto* label = dynamic_cast<CLabelUI*>(InRow(list_, 0, field));
    ASSERT_NE(label, nullptr);
    // The label keeps the whole text, draws it cut off with an ellipsis, and is at most 120 px
    // wide.
    EXPECT_NE(label->GetTextStyle() & kTextEndEllipsis, 0u) << field;
    EXPECT_LE(label->GetPos().Width(), 120) << field;
  }
  EXPECT_EQ(Text(0, "la_name"), name);
  EXPECT_EQ(Text(0, "la_number"), "{i num_out.png}" + cjk);
  ClickInRow(0, "redial");
  // Redial uses the full stored number, not the shortened drawing.
  EXPECT_EQ(dialer_.dialed, (std::vector<std::string>{cjk}));
  // Lets the dialog's own close from the redial finish.
  backend_.RunPending();
}

// Braces in a stored number are drawn as typed, never read as markup: the
// number "60{b}3" is drawn as wide as its six characters, not as "603".
TEST_F(AddressBookTest, NumbersAreDrawnAsTypedNotAsMarkup) {
  data_.AddContact("Plain", "603");
  data_.AddContact("Braces", "60{b}3");
  OpenBook();
  cairo_surface_t* shot = dialog_->manager().RenderToSurface();
  // Right end of the dark (text) pixels inside a row's number label.
  auto text_end = [&](int row) {
    const Rect place = InRow(list_, row, "la_number")->GetPos();
    int end = place.left;
    for (int y = place.top; y < place.bottom; ++y) {
      for (int x = place.left; x < place.right; ++x) {
        const std::uint32_t p = tellaro::testing::PixelAt(shot, x, y);
        // Bits 16, 8 and 0 are the red, green and blue bytes. All three must be below 0x60 for the
        // pixel to count as text.
        if (((p >> 16) & 0xFF) < 0x60 && ((p >> 8) & 0xFF) < 0x60 && (p & 0xFF) < 0x60) end = std::max(end, x + 1);
      }
    }
    return end;
  };
  cairo_t* cr = cairo_create(shot);
  // Width of "{b}" drawn as plain text.
  const int braces = MeasureTextWidth(cr, dialog_->manager().Fonts(), "{b}", -1);
  cairo_destroy(cr);
  EXPECT_EQ(Text(0, "la_number"), "{i num_out.png}60{b}3");
  // The braced number must end at least that much further right, less 3 px of slack.
  EXPECT_GE(text_end(0) - text_end(1), braces - 3) << "the braces are not drawn";
  cairo_surface_destroy(shot);
}

TEST_F(AddressBookTest, SeveralBooksLiveSideBySideAndEachGoesWhenClosed) {
  data_.AddContact("Ann", "1");
  auto* first = OpenBook();
  auto* second = Open<CDlgAddrWnd>();
  // Closing the first book deletes only that one, and the second still lists the contact.
  Click(first, "closebtn");
  backend_.RunPending();
  EXPECT_TRUE(Deleted(0));
  EXPECT_FALSE(Deleted(1));
  EXPECT_EQ(Find<CListUI>(second, "addr_list")->GetCount(), 1);
  // Escape closes the second book the same way.
  backend_.KeyPress(*second, VK_ESCAPE);
  backend_.RunPending();
  EXPECT_TRUE(Deleted(1));
}

}  // namespace
}  // namespace tellaro::dialogs
