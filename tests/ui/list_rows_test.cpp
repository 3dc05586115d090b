/*
 * Checks a list holding 20000 rows of five labels, run twice: once with each row built and added,
 * once with AddRows, which takes a count, a row height and a builder called when a row is needed.
 * Both variants must lay out only the rows in view, scroll, hit test, select and remove alike.
 * LazyListRowsTest runs only the second variant and counts built rows by walking the window's tree
 * for the labels named "cell".
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/ui/kit_test_window.h"
#include "ui/kit/horizontal_layout.h"
#include "ui/kit/list.h"
#include "ui/kit/list_element.h"

namespace tellaro::kit::test {
namespace {

constexpr int kRows = 20000;

// Rows of five labels, added one by one or given at once to be built when
// needed (the parameter); both lists look and behave alike.
class ListRowsTest : public ::testing::TestWithParam<bool>, public HeadlessFixture {
 protected:
  // Nesting is row, then a horizontal layout, then five labels, so a hit label's grandparent is
  // its row; each label shows the row's index.
  static CControlUI* MakeRow(int i) {
    auto* row = new CListContainerElementUI;
    row->ApplyAttributeList(R"(height="25")");
    auto* box = new CHorizontalLayoutUI;
    row->Add(box);
    for (int c = 0; c < 5; ++c) {
      auto* label = new CLabelUI;
      label->ApplyAttributeList(R"(name="cell" width="60")");
      label->SetText(std::to_string(i));
      box->Add(label);
    }
    return row;
  }
  bool Lazy() const { return GetParam(); }
  // Rows built so far, found through the window's tree.
  int BuiltRows() {
    int cells = 0;
    window_->manager().GetRoot()->FindControl([&](CControlUI* c) {
      cells += c->GetName() == "cell";
      return false;
    });
    return cells / 5;
  }

  void SetUp() override {
    window_ = std::make_unique<LayoutWindow>(R"(<Window><VerticalLayout>
        <List name="list" vscrollbar="true" header="hidden" inset="3,3,3,3" /></VerticalLayout></Window>)");
    ASSERT_NE(window_->Create(nullptr, "t", WS_POPUP, 0, 0, 0, 400, 300), nullptr);
    list_ = window_->Find<CListUI>("list");
    if (Lazy()) {
      list_->AddRows(kRows, 25, [](int i) { return MakeRow(i); });
    } else {
      for (int i = 0; i < kRows; ++i) list_->Add(MakeRow(i));
    }
    window_->manager().UpdateLayout();
  }
  std::unique_ptr<LayoutWindow> window_;
  CListUI* list_ = nullptr;
};

TEST_P(ListRowsTest, OnlyRowsInViewAreLaidOut) {
  ASSERT_EQ(list_->GetCount(), kRows);
  const Rect view = list_->GetList()->GetPos();
  EXPECT_EQ(view, (Rect{3, 3, 397, 297}));
  EXPECT_EQ(list_->GetItemAt(0)->GetPos(), (Rect{3, 3, 389, 28}));
  int laid_out = 0;
  for (int i = 0; i < kRows; ++i)
    if (!list_->GetItemAt(i)->GetPos().IsEmpty()) ++laid_out;
  // 294 / 25 = 11.76, so 12 rows touch the view.
  EXPECT_EQ(laid_out, 12);  // 294 pixels of 25-pixel rows
  // Content of 20000 * 25 = 500000 pixels minus the 294-pixel view.
  EXPECT_EQ(list_->GetList()->GetScrollRange(), kRows * 25 - 294);
}

TEST_P(ListRowsTest, SelectingFarRowScrollsItIntoView) {
  // The selected last row is scrolled so its bottom meets the view's bottom at 297.
  list_->SelectItem(kRows - 1);
  window_->manager().UpdateLayout();
  const Rect last = list_->GetItemAt(kRows - 1)->GetPos();
  EXPECT_EQ(last.bottom, 297);
  // Row kRows - 12 then spans 297 - 12 * 25 = -3 to 22, so y 10 falls in it.
  EXPECT_EQ(window_->manager().FindControl(Point{300, 10})->GetParent()->GetParent(),
            list_->GetItemAt(kRows - 12));
  CControlUI* hit = window_->manager().FindControl(Point{300, 290});
  ASSERT_NE(hit, nullptr);
  EXPECT_TRUE(list_->GetItemAt(kRows - 1)->IsAncestorOf(hit));
}

TEST_P(ListRowsTest, WheelScrollsAndClicksHitTheRowsShown) {
  // One wheel notch down scrolls 60 pixels.
  backend().Wheel(*window_, {100, 100}, -120);
  window_->manager().UpdateLayout();
  EXPECT_EQ(list_->GetList()->GetScrollPos(), 60);
  backend().Click(*window_, {100, 10});
  // Pixel 10 of the view shows content pixel 67: row 2.
  EXPECT_EQ(list_->GetCurSel(), 2);
}

TEST_P(ListRowsTest, RemovingRowsKeepsSelectionConsistent) {
  list_->SelectItem(10);
  // Removing a row before the selection moves the selected index down by one; removing the
  // selected row itself clears the selection.
  list_->RemoveAt(3);
  EXPECT_EQ(list_->GetCurSel(), 9);
  list_->RemoveAt(9);
  EXPECT_EQ(list_->GetCurSel(), -1);
  EXPECT_EQ(list_->GetCount(), kRows - 2);
}

class LazyListRowsTest : public ListRowsTest {};

TEST_P(LazyListRowsTest, RowsGivenAtOnceAreBuiltOnlyWhenNeeded) {
  // The 12 rows in view are built, then scrolling to the end builds the last 12 while the first
  // ones stay built, and reading a built row's position builds nothing.
  EXPECT_EQ(BuiltRows(), 12);
  list_->GetList()->SetScrollPos(list_->GetList()->GetScrollRange());
  window_->manager().UpdateLayout();
  EXPECT_EQ(BuiltRows(), 24);
  EXPECT_EQ(list_->GetItemAt(kRows - 1)->GetPos().bottom, 297);
  EXPECT_EQ(BuiltRows(), 24);
  // Removing an unbuilt row shifts the rows after it; each still shows its own.
  list_->RemoveAt(100);
  EXPECT_EQ(list_->GetCount(), kRows - 1);
  // Reading the item at 100 builds the row that was 101, so one more row is built.
  EXPECT_EQ(list_->GetItemAt(100)->FindControl([](CControlUI* c) { return c->GetName() == "cell"; })->GetText(),
            "101");
  EXPECT_EQ(BuiltRows(), 25);
  // Adding rows one by one goes on after the rows given at once.
  list_->Add(MakeRow(-1));
  // An added row goes after all lazily given rows and is found at the last index.
  EXPECT_EQ(list_->GetCount(), kRows);
  EXPECT_EQ(list_->GetItemIndex(list_->GetItemAt(kRows - 1)), kRows - 1);
  list_->RemoveAll();
  EXPECT_EQ(BuiltRows(), 0);
  EXPECT_EQ(list_->GetCount(), 0);
}

// Names each instance after how its rows are given.
INSTANTIATE_TEST_SUITE_P(Rows, ListRowsTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return param.param ? std::string("BuiltWhenNeeded") : std::string("AddedOneByOne");
                         });
// The lazy-only suite runs with the parameter true alone.
INSTANTIATE_TEST_SUITE_P(Rows, LazyListRowsTest, ::testing::Values(true),
                         [](const ::testing::TestParamInfo<bool>&) { return std::string("BuiltWhenNeeded"); });

}  // namespace
}  // namespace tellaro::kit::test
