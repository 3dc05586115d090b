#include <gtest/gtest.h>

#include "tests/ui/kit_test_window.h"
#include "ui/kit/horizontal_layout.h"
#include "ui/kit/list.h"
#include "ui/kit/list_element.h"

namespace tellaro::kit::test {
namespace {

constexpr int kRows = 20000;

class ListRowsTest : public ::testing::Test, public HeadlessFixture {
 protected:
  void SetUp() override {
    window_ = std::make_unique<LayoutWindow>(R"(<Window><VerticalLayout>
        <List name="list" vscrollbar="true" header="hidden" inset="3,3,3,3" /></VerticalLayout></Window>)");
    ASSERT_NE(window_->Create(nullptr, "t", WS_POPUP, 0, 0, 0, 400, 300), nullptr);
    list_ = window_->Find<CListUI>("list");
    for (int i = 0; i < kRows; ++i) {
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
      list_->Add(row);
    }
    window_->manager().UpdateLayout();
  }
  std::unique_ptr<LayoutWindow> window_;
  CListUI* list_ = nullptr;
};

TEST_F(ListRowsTest, OnlyRowsInViewAreLaidOut) {
  ASSERT_EQ(list_->GetCount(), kRows);
  const Rect view = list_->GetList()->GetPos();
  EXPECT_EQ(view, (Rect{3, 3, 397, 297}));
  EXPECT_EQ(list_->GetItemAt(0)->GetPos(), (Rect{3, 3, 389, 28}));
  int laid_out = 0;
  for (int i = 0; i < kRows; ++i)
    if (!list_->GetItemAt(i)->GetPos().IsEmpty()) ++laid_out;
  EXPECT_EQ(laid_out, 12);  // 294 pixels of 25-pixel rows
  EXPECT_EQ(list_->GetList()->GetScrollRange(), kRows * 25 - 294);
}

TEST_F(ListRowsTest, SelectingFarRowScrollsItIntoView) {
  list_->SelectItem(kRows - 1);
  window_->manager().UpdateLayout();
  const Rect last = list_->GetItemAt(kRows - 1)->GetPos();
  EXPECT_EQ(last.bottom, 297);
  EXPECT_EQ(window_->manager().FindControl(Point{300, 10})->GetParent()->GetParent(),
            list_->GetItemAt(kRows - 12));
  CControlUI* hit = window_->manager().FindControl(Point{300, 290});
  ASSERT_NE(hit, nullptr);
  EXPECT_TRUE(list_->GetItemAt(kRows - 1)->IsAncestorOf(hit));
}

TEST_F(ListRowsTest, WheelScrollsAndClicksHitTheRowsShown) {
  backend().Wheel(*window_, {100, 100}, -120);
  window_->manager().UpdateLayout();
  EXPECT_EQ(list_->GetList()->GetScrollPos(), 60);
  backend().Click(*window_, {100, 10});
  // Pixel 10 of the view shows content pixel 67: row 2.
  EXPECT_EQ(list_->GetCurSel(), 2);
}

TEST_F(ListRowsTest, RemovingRowsKeepsSelectionConsistent) {
  list_->SelectItem(10);
  list_->RemoveAt(3);
  EXPECT_EQ(list_->GetCurSel(), 9);
  list_->RemoveAt(9);
  EXPECT_EQ(list_->GetCurSel(), -1);
  EXPECT_EQ(list_->GetCount(), kRows - 2);
}

}  // namespace
}  // namespace tellaro::kit::test
