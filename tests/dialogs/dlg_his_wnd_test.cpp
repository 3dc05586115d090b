/*
 * Exercises the call history dialog through the shared dialog fixture, with calls seeded in data_
 * before the dialog opens. It checks row order, row expansion, result icons, type filters,
 * clearing, single deletion, redial and how many rows get built. The fixture keeps the opened
 * dialog and its "his_list" list, and InRow finds controls inside a row by name. Message box
 * answers are queued in boxes_ before the click that raises the box. Work the dialog defers, such
 * as removing a deleted row or destroying a closed window, is run with backend_.AdvanceTime or
 * RunPending before the checks.
 */
#include "ui/dialogs/history/dlg_his_wnd.h"

#include <gtest/gtest.h>

#include <ostream>

#include <set>
#include <string>
#include <vector>

#include "dialog_fixture.h"
#include "ui/kit/option.h"

namespace tellaro::dialogs {
namespace {

using namespace tellaro::kit;

class CallHistoryTest : public testing::DialogFixture {
 protected:
  CDlgHisWnd* OpenHistory() {
    dialog_ = Open<CDlgHisWnd>();
    list_ = Find<CListUI>(dialog_, "his_list");
    EXPECT_NE(list_, nullptr);
    return dialog_;
  }
  CControlUI* At(int row, std::string_view name) { return InRow(list_, row, name); }
  std::string Text(int row, std::string_view name) {
    CControlUI* control = At(row, name);
    return control ? control->GetText() : "<none>";
  }
  std::vector<std::string> ShownNumbers() {
    std::vector<std::string> numbers;
    for (int i = 0; i < list_->GetCount(); ++i) numbers.push_back(Text(i, "call_num"));
    return numbers;
  }
  // A row counts as expanded only when its fixed height is 45 and both its action bar and its time
  // are visible; Collapsed requires height 25 with both hidden.
  bool Expanded(int row) {
    return list_->GetItemAt(row)->GetFixedHeight() == 45 && At(row, "call_his_act")->IsVisible() &&
           At(row, "call_time")->IsVisible();
  }
  bool Collapsed(int row) {
    return list_->GetItemAt(row)->GetFixedHeight() == 25 && !At(row, "call_his_act")->IsVisible() &&
           !At(row, "call_time")->IsVisible();
  }
  std::string Count() { return Find(dialog_, "his_count")->GetText(); }
  // One call of every (direction, result) pair, numbered "type-answered".
  void AddEveryKindOfCall() {
    // The dialed filter keeps the type 1 calls. The duration 3725 seconds is what connected rows
    // show as 01:02:05 (1 h, 2 min, 5 s).
    for (int type : {1, 2}) {
      for (int answered : {0, 1, 2, 3}) {
        data_.AddCall(std::to_string(type) + "-" + std::to_string(answered), type, answered, 3725);
      }
    }
  }

  CDlgHisWnd* dialog_ = nullptr;
  CListUI* list_ = nullptr;
};

TEST_F(CallHistoryTest, StartShowsAllCallsNewestFirstWithTheFirstExpanded) {
  AddEveryKindOfCall();
  OpenHistory();
  EXPECT_TRUE(Find<COptionUI>(dialog_, "his_type_all")->IsSelected());
  // Calls added later come first: "2-3", added last, is row 0, and "1-0", added first, is row 7.
  EXPECT_EQ(ShownNumbers(), (std::vector<std::string>{"2-3", "2-2", "2-1", "2-0", "1-3", "1-2", "1-1", "1-0"}));
  EXPECT_EQ(Count(), "总计：8");
  EXPECT_EQ(list_->GetCurSel(), 0);
  EXPECT_TRUE(Expanded(0));
  // Only the expanded row gets the 32-pixel icon. Collapsed rows use 16-pixel ones: "out.png" for
  // type 1 here, and "in.png" for type 2 in the row-click test.
  EXPECT_EQ(At(0, "call_ico")->GetBkImage(), "file='callin.png' dest='0,0,32,32'");
  for (int i = 1; i < 8; ++i) EXPECT_TRUE(Collapsed(i)) << i;
  EXPECT_EQ(At(7, "call_ico")->GetBkImage(), "file='out.png' dest='0,0,16,16'");
  EXPECT_EQ(Text(0, "btn_redial"), "重拨");
  EXPECT_EQ(Text(0, "btn_del"), "删除");
  EXPECT_EQ(InRow(list_, 0, "btn_extdial"), nullptr);
}

TEST_F(CallHistoryTest, RowsShowResultIconsAndOnlyConnectedCallsADuration) {
  AddEveryKindOfCall();
  OpenHistory();
  // Entries follow row order, "2-3" first and "1-0" last. For type 2, only result 1 is answered
  // and the rest are missed; for type 1, results 0 to 3 give failed, answered, missed and tone.
  // Only result 1 of either type shows the 3725-second duration.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"call_missed.png", ""},   {"call_missed.png", ""}, {"call_answered.png", "01:02:05"},
      {"call_missed.png", ""},   {"call_tone.png", ""},   {"call_missed.png", ""},
      {"call_answered.png", "01:02:05"}, {"call_failed.png", ""}};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(At(i, "call_num")->GetBkImage(), "file='" + expected[i].first + "' dest='160,0,176,16'") << i;
    EXPECT_EQ(Text(i, "call_dur"), expected[i].second) << i;
  }
}

TEST_F(CallHistoryTest, FiltersRefillTheListAndTheCount) {
  AddEveryKindOfCall();
  OpenHistory();
  Click(dialog_, "his_type_dialed");
  EXPECT_EQ(ShownNumbers(), (std::vector<std::string>{"1-3", "1-2", "1-1", "1-0"}));
  EXPECT_EQ(Count(), "总计：4");
  Click(dialog_, "his_type_missed");
  // Only "2-2" counts as missed, although "2-0" and "2-3" also carry the missed icon; likewise the
  // answered filter keeps only "2-1".
  EXPECT_EQ(ShownNumbers(), (std::vector<std::string>{"2-2"}));
  EXPECT_EQ(Count(), "总计：1");
  Click(dialog_, "his_type_answered");
  EXPECT_EQ(ShownNumbers(), (std::vector<std::string>{"2-1"}));
  EXPECT_TRUE(Expanded(0));
}

TEST_F(CallHistoryTest, ClickingARowMovesTheExpansion) {
  AddEveryKindOfCall();
  OpenHistory();
  Click(dialog_, At(2, "call_num"));
  EXPECT_TRUE(Collapsed(0));
  EXPECT_EQ(At(0, "call_ico")->GetBkImage(), "file='in.png' dest='0,0,16,16'");
  EXPECT_TRUE(Expanded(2));
  EXPECT_EQ(Text(2, "call_time"), "2026-01-02 03:04:05");
}

TEST_F(CallHistoryTest, NameComesFromTheAddressBookAndIsEmptyWithoutAContact) {
  data_.AddContact("李雷", "5550001");
  // The stored number has "*9" in front of the contact's number and still finds the contact; the
  // newer call, which has no contact, leaves the name control empty.
  data_.AddCall("*95550001", 1, 1, 5);
  data_.AddCall("5550002", 2, 2);
  OpenHistory();
  EXPECT_EQ(Text(0, "call_ico"), "");
  EXPECT_EQ(Text(0, "call_num"), "5550002");
  EXPECT_EQ(Text(1, "call_ico"), "李雷");
}

struct ClearCase {
  const char* option;
  std::set<std::string> remaining;
};

void PrintTo(const ClearCase& c, std::ostream* os) { *os << c.option; }

class CallHistoryClearTest : public CallHistoryTest, public ::testing::WithParamInterface<ClearCase> {};

TEST_P(CallHistoryClearTest, ClearAsksThenDeletesWhatTheFilterCoversAndEmptiesTheList) {
  AddEveryKindOfCall();
  OpenHistory();
  Click(dialog_, GetParam().option);
  boxes_.QueueAnswer(platform::kIdYes);
  Click(dialog_, "his_clear");
  const auto shown = boxes_.TakeShown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "确定清除选定类型的呼叫历史？");
  // The list and count drop to zero under every filter, even when rows outside the filter stay in
  // the table, because the list showed only the filtered rows.
  EXPECT_EQ(list_->GetCount(), 0);
  EXPECT_EQ(Count(), "总计：0");
  std::set<std::string> remaining;
  data_.db().Query("select number from history", {}, [&](const SqlRow& r) { remaining.insert(r.TextOr("number")); });
  EXPECT_EQ(remaining, GetParam().remaining);
}

// Each filter deletes exactly what it shows: dialed removes every type 1 call, missed removes only
// "2-2", answered removes only "2-1".
INSTANTIATE_TEST_SUITE_P(
    Filters, CallHistoryClearTest,
    ::testing::Values(ClearCase{"his_type_all", {}},
                      ClearCase{"his_type_dialed", {"2-0", "2-1", "2-2", "2-3"}},
                      ClearCase{"his_type_missed", {"1-0", "1-1", "1-2", "1-3", "2-1"}},
                      ClearCase{"his_type_answered", {"1-0", "1-1", "1-2", "1-3", "2-0", "2-2", "2-3"}}));

TEST_F(CallHistoryTest, ClearAnsweredNoKeepsEverything) {
  AddEveryKindOfCall();
  OpenHistory();
  boxes_.QueueAnswer(platform::kIdNo);
  Click(dialog_, "his_clear");
  EXPECT_EQ(list_->GetCount(), 8);
  EXPECT_EQ(data_.Count("history"), 8);
}

TEST_F(CallHistoryTest, DeletingOneCallTakesItFromTheListAndTheCount) {
  AddEveryKindOfCall();
  OpenHistory();
  Click(dialog_, At(1, "call_num"));
  boxes_.QueueAnswer(platform::kIdYes);
  Click(dialog_, At(1, "btn_del"));
  const auto shown = boxes_.TakeShown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "是否删除本条历史？");
  // The row is still listed right after the confirmation; it leaves the list only once the
  // deferred work has run during the 100 ms advance.
  EXPECT_EQ(list_->GetCount(), 8);
  backend_.AdvanceTime(100);
  EXPECT_EQ(ShownNumbers(), (std::vector<std::string>{"2-3", "2-1", "2-0", "1-3", "1-2", "1-1", "1-0"}));
  EXPECT_EQ(data_.Count("history"), 7);
  EXPECT_EQ(Count(), "总计：7");
  // Nothing is expanded now; the next click expands without touching a dead row.
  Click(dialog_, At(0, "call_num"));
  EXPECT_TRUE(Expanded(0));
}

TEST_F(CallHistoryTest, RefusedWritesAreToldAndTheListKeepsWhatTheDatabaseHolds) {
  AddEveryKindOfCall();
  OpenHistory();
  // From here every database write fails. The dialog reports this with a message starting with the
  // given text, and leaves list, count and expansion as the database holds them.
  data_.RefuseWrites(true);
  const auto told = [&] { return ToldOfRefusedChange("通话记录未能修改："); };

  boxes_.QueueAnswer(platform::kIdYes);
  Click(dialog_, At(0, "btn_del"));
  backend_.AdvanceTime(100);
  EXPECT_TRUE(told());
  EXPECT_EQ(list_->GetCount(), 8);
  EXPECT_TRUE(Expanded(0));

  boxes_.QueueAnswer(platform::kIdYes);
  Click(dialog_, "his_clear");
  EXPECT_TRUE(told());
  EXPECT_EQ(list_->GetCount(), 8);
  EXPECT_EQ(Count(), "总计：8");
  EXPECT_EQ(data_.Count("history"), 8);
}

TEST_F(CallHistoryTest, DeleteTakesTheRowOfTheButtonEvenWhenTheKeyboardMovedTheSelection) {
  AddEveryKindOfCall();
  OpenHistory();
  // The down key moves the selection to row 1, yet the delete button of row 0 removes "2-3", which
  // leaves "2-2" first.
  backend_.KeyPress(*dialog_, VK_DOWN);
  boxes_.QueueAnswer(platform::kIdYes);
  Click(dialog_, At(0, "btn_del"));
  backend_.AdvanceTime(100);
  EXPECT_EQ(Text(0, "call_num"), "2-2");
  EXPECT_EQ(list_->GetCount(), 7);
}

TEST_F(CallHistoryTest, EmptyHistoryShowsNothingAndCountZero) {
  OpenHistory();
  EXPECT_EQ(list_->GetCount(), 0);
  EXPECT_EQ(list_->GetCurSel(), -1);
  EXPECT_EQ(Count(), "总计：0");
  Click(dialog_, "his_type_missed");
  EXPECT_EQ(Count(), "总计：0");
}

TEST_F(CallHistoryTest, RedialDialsTheNumberOnlyWhenTheLineIsFree) {
  // The number contains '%', '_' and a quote, and must reach the dialer exactly as stored.
  data_.AddCall("*9%_'1", 1, 0);
  OpenHistory();
  dialer_.line_free = false;
  Click(dialog_, At(0, "btn_redial"));
  backend_.RunPending();
  EXPECT_TRUE(dialer_.dialed.empty());
  EXPECT_FALSE(Deleted(0));
  dialer_.line_free = true;
  Click(dialog_, At(0, "btn_redial"));
  EXPECT_EQ(dialer_.dialed, (std::vector<std::string>{"*9%_'1"}));
  backend_.RunPending();
  EXPECT_TRUE(Deleted(0));
}

// A long history costs what it shows: its rows are built as they come into
// view, each showing its own call, and the count covers every call.
TEST_F(CallHistoryTest, ALongHistoryBuildsOnlyTheRowsItShows) {
  constexpr int kCalls = 3000;
  // All 3000 inserts run in one transaction; i alternates between type 1 and type 2, so the dialed
  // filter later keeps 1500.
  data_.db().Transaction([&] {
    for (int i = 0; i < kCalls; ++i) data_.AddCall(std::to_string(i), 1 + i % 2, 1, i);
    return true;
  });
  OpenHistory();
  // Counts the rows built so far by counting "call_num" controls; the callback returns false so
  // the search goes on through every control.
  auto built = [&] {
    int rows = 0;
    list_->FindControl([&](CControlUI* c) {
      rows += c->GetName() == "call_num";
      return false;
    });
    return rows;
  };
  EXPECT_EQ(list_->GetCount(), kCalls);
  EXPECT_EQ(Count(), "总计：" + std::to_string(kCalls));
  EXPECT_TRUE(Expanded(0));
  const int first_view = built();
  EXPECT_LT(first_view, 30);
  // Jumps to the end of the list. The built count may grow to about twice the first view, but it
  // stays far below 3000.
  list_->GetList()->SetScrollPos(list_->GetList()->GetScrollRange());
  dialog_->manager().UpdateLayout();
  EXPECT_LT(built(), 2 * first_view + 2);
  EXPECT_EQ(Text(kCalls - 1, "call_num"), "0");
  EXPECT_FALSE(list_->GetItemAt(kCalls - 1)->GetPos().IsEmpty());
  Click(dialog_, "his_type_dialed");
  EXPECT_EQ(list_->GetCount(), kCalls / 2);
  EXPECT_LT(built(), 30);
}

TEST_F(CallHistoryTest, TwoHistoriesKeepTheirOwnFilterAndExpansion) {
  AddEveryKindOfCall();
  auto* first = OpenHistory();
  auto* second = Open<CDlgHisWnd>();
  Click(second, "his_type_dialed");
  EXPECT_EQ(list_->GetCount(), 8);
  EXPECT_EQ(Find<CListUI>(second, "his_list")->GetCount(), 4);
  Click(first, "closebtn");
  backend_.RunPending();
  EXPECT_TRUE(Deleted(0));
  EXPECT_FALSE(Deleted(1));
}

}  // namespace
}  // namespace tellaro::dialogs
