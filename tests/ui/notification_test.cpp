/*
 * Drives a headless window built from kForm with simulated mouse and keyboard input, and checks
 * which notifications the kit delivers and in what order, along with the state of options, edits,
 * combo, list and slider. SetUp builds and lays out the window, then clears the recorded notes so
 * each test starts from an empty log. Seen reduces that log to (type, sender name) pairs. Input
 * through backend() produces notifications, while changes made from code notify in some cases and
 * stay silent in others, as each test pins down.
 */
#include <gtest/gtest.h>

#include "tests/ui/kit_test_window.h"
#include "ui/kit/combo.h"
#include "ui/kit/edit.h"
#include "ui/kit/list.h"
#include "ui/kit/list_element.h"
#include "ui/kit/option.h"
#include "ui/kit/slider.h"

namespace tellaro::kit::test {
namespace {

// line_1 and line_2 share group="true" so they exclude each other, while check has no group and
// toggles; upwd caps input at four characters; the slider spans 1 to 100; the first combo item
// holds an escaped <i> tag.
constexpr const char* kForm = R"(<Window size="300,300">
  <VerticalLayout>
    <HorizontalLayout height="30">
      <Button name="btn" text="Go" width="60" />
      <Option name="line_1" group="true" width="40" />
      <Option name="line_2" group="true" width="40" />
      <Option name="check" width="40" />
      <Label name="stat_callin" text="123 missed" />
    </HorizontalLayout>
    <HorizontalLayout height="30">
      <Edit name="uname" width="100" />
      <Edit name="upwd" password="true" maxchar="4" width="100" />
      <Slider name="slider" min="1" max="100" value="30" width="100" />
    </HorizontalLayout>
    <Combo name="combo" height="24" dropboxsize="0,150">
      <ListLabelElement text="&lt;i reg_ok.png&gt; one" />
      <ListLabelElement text="two" />
    </Combo>
    <List name="list" vscrollbar="true">
      <ListHeader height="20">
        <ListHeaderItem name="h_name" text="Name" width="120" />
        <ListHeaderItem name="h_number" text="Number" />
      </ListHeader>
      <ListLabelElement name="row0" text="a" />
      <ListLabelElement name="row1" text="b" />
    </List>
  </VerticalLayout>
</Window>)";

class NotificationTest : public ::testing::Test, public HeadlessFixture {
 protected:
  void SetUp() override {
    // UpdateLayout must run before Centre reads any positions, and clearing seen drops the
    // windowinit sent by this first layout.
    window_ = std::make_unique<LayoutWindow>(kForm);
    ASSERT_NE(window_->Create(nullptr, "t", WS_POPUP, 0, 0, 0, 300, 300), nullptr);
    window_->manager().UpdateLayout();
    window_->notes().seen.clear();
  }
  // Integer midpoint of a control's laid-out rect; for example, a rect from 0 to 60 across and 0
  // to 30 down gives (30, 15).
  Point Centre(std::string_view name) {
    const Rect& r = window_->manager().FindControl(name)->GetPos();
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  std::vector<std::pair<std::string, std::string>> Seen() {
    std::vector<std::pair<std::string, std::string>> out;
    for (const TNotifyUI& m : window_->notes().seen) out.emplace_back(m.sType, m.pSender->GetName());
    return out;
  }
  using Seq = std::vector<std::pair<std::string, std::string>>;
  std::unique_ptr<LayoutWindow> window_;
};

// A second layout forced with NeedUpdate must not repeat windowinit: it comes once per window.
TEST_F(NotificationTest, WindowInitComesOnceAtFirstLayout) {
  LayoutWindow w(kForm);
  w.Create(nullptr, "t", WS_POPUP, 0, 0, 0, 300, 300);
  w.manager().UpdateLayout();
  w.manager().NeedUpdate();
  w.manager().UpdateLayout();
  EXPECT_EQ(w.notes().Types(), std::vector<std::string>{"windowinit"});
}

TEST_F(NotificationTest, ClickIsDeliveredInsideTheInput) {
  bool during = false;
  // The callback sets the flag, which proves the click is dispatched synchronously inside MouseUp
  // and not on MouseDown.
  window_->notes().on_notify = [&](TNotifyUI& m) {
    if (m.sType == "click") during = true;
  };
  backend().MouseDown(*window_, Centre("btn"));
  EXPECT_FALSE(during);
  backend().MouseUp(*window_, Centre("btn"));
  EXPECT_TRUE(during);
  EXPECT_EQ(Seen(), (Seq{{"setfocus", "btn"}, {"click", "btn"}}));
  // The click carries the point where the button was released.
  EXPECT_EQ(window_->notes().seen.back().ptMouse, Centre("btn"));
}

// Focus is taken on the press, but a release away from the control cancels the click.
TEST_F(NotificationTest, ReleaseOutsideIsNoClick) {
  backend().MouseDown(*window_, Centre("btn"));
  backend().MouseMove(*window_, {250, 250});
  backend().MouseUp(*window_, {250, 250});
  EXPECT_EQ(Seen(), (Seq{{"setfocus", "btn"}}));
}

TEST_F(NotificationTest, GroupedOptionsExcludeEachOther) {
  auto* l1 = window_->Find<COptionUI>("line_1");
  auto* l2 = window_->Find<COptionUI>("line_2");
  l1->Selected(true);
  EXPECT_EQ(Seen(), (Seq{{"selectchanged", "line_1"}}));
  l1->Selected(true);  // unchanged: nothing
  EXPECT_EQ(Seen().size(), 1u);
  backend().Click(*window_, Centre("line_2"));
  EXPECT_TRUE(l2->IsSelected());
  EXPECT_FALSE(l1->IsSelected());
  EXPECT_EQ(Seen(), (Seq{{"selectchanged", "line_1"}, {"setfocus", "line_2"}, {"click", "line_2"},
                         {"selectchanged", "line_2"}}));
  window_->notes().seen.clear();
  backend().Click(*window_, Centre("line_2"));  // a selected group option stays selected
  EXPECT_TRUE(l2->IsSelected());
  // line_2 already has focus and is already selected, so only the click is reported.
  EXPECT_EQ(Seen(), (Seq{{"click", "line_2"}}));
  window_->notes().seen.clear();
  l2->Selected(false);  // unselecting a grouped option says nothing
  EXPECT_TRUE(Seen().empty());
}

TEST_F(NotificationTest, CheckBoxToggles) {
  auto* check = window_->Find<COptionUI>("check");
  backend().Click(*window_, Centre("check"));
  EXPECT_TRUE(check->IsSelected());
  backend().Click(*window_, Centre("check"));
  EXPECT_FALSE(check->IsSelected());
  // Each click flips the checkbox and reports selectchanged; setfocus comes only with the first
  // click.
  EXPECT_EQ(Seen(), (Seq{{"setfocus", "check"}, {"click", "check"}, {"selectchanged", "check"},
                         {"click", "check"}, {"selectchanged", "check"}}));
}

TEST_F(NotificationTest, FocusMovesWithClicksOnAnyControl) {
  backend().Click(*window_, Centre("stat_callin"));
  backend().Click(*window_, Centre("uname"));
  // Even a Label takes focus when clicked, and the previous owner gets killfocus before the new
  // one gets setfocus.
  EXPECT_EQ(Seen(), (Seq{{"setfocus", "stat_callin"}, {"killfocus", "stat_callin"}, {"setfocus", "uname"}}));
}

TEST_F(NotificationTest, TypingChangesTextAndNotifies) {
  auto* uname = window_->Find<CEditUI>("uname");
  auto* upwd = window_->Find<CEditUI>("upwd");
  // The callback runs inside TypeText, so clearing upwd shows right after typing; SetText from
  // code sends nothing, so the handler causes no loop.
  window_->notes().on_notify = [&](TNotifyUI& m) {
    if (m.sType == "textchanged" && m.pSender == uname) upwd->SetText("");
  };
  upwd->SetText("pw");
  backend().Click(*window_, Centre("uname"));
  backend().TypeText(*window_, "a张");
  EXPECT_EQ(uname->GetText(), "a张");
  EXPECT_EQ(upwd->GetText(), "");
  backend().KeyPress(*window_, VK_BACK);
  EXPECT_EQ(uname->GetText(), "a");
  backend().KeyPress(*window_, VK_RETURN);
  window_->notes().on_notify = nullptr;
  uname->SetText("code");  // from code: no notification
  // One textchanged for each typed character (a, 张) and one for the Backspace, which removed the
  // whole character 张, then return for Enter.
  Seq expected{{"setfocus", "uname"}, {"textchanged", "uname"}, {"textchanged", "uname"}, {"textchanged", "uname"},
               {"return", "uname"}};
  EXPECT_EQ(Seen(), expected);
}

TEST_F(NotificationTest, EditLimitsCountCharacters) {
  auto* upwd = window_->Find<CEditUI>("upwd");
  backend().Click(*window_, Centre("upwd"));
  // maxchar counts characters, not UTF-8 bytes: four of the six typed characters (12 bytes) are
  // kept.
  backend().TypeText(*window_, "密码密码密码");
  EXPECT_EQ(upwd->GetText(), "密码密码");
  // A read-only edit ignores Backspace even while it has focus.
  upwd->SetReadOnly(true);
  backend().KeyPress(*window_, VK_BACK);
  EXPECT_EQ(upwd->GetText(), "密码密码");
}

TEST_F(NotificationTest, SetTextRepaintsOnlyOnChange) {
  auto& m = window_->manager();
  CControlUI* label = m.FindControl("stat_callin");
  // Drains any pending dirty rect so the next take reflects only the SetText calls.
  m.TakeDirtyRect();
  label->SetText("123 missed");
  EXPECT_TRUE(m.TakeDirtyRect().IsEmpty());
  label->SetText("456");
  // A changed text invalidates exactly the label's rect.
  EXPECT_EQ(m.TakeDirtyRect(), label->GetPos());
}

TEST_F(NotificationTest, ComboSelectsAndClamps) {
  auto* combo = window_->Find<CComboUI>("combo");
  EXPECT_EQ(combo->GetCurSel(), -1);
  // An out-of-range index clamps to the last item (7 becomes 1 with two items) and still reports
  // success.
  EXPECT_TRUE(combo->SelectItem(7));
  EXPECT_EQ(combo->GetCurSel(), 1);
  EXPECT_EQ(combo->GetText(), "two");
  combo->SelectItem(1);
  // Reselecting item 1 adds no second itemselect; only the first SelectItem was reported.
  EXPECT_EQ(Seen(), (Seq{{"itemselect", "combo"}}));
  // Drop down and pick the first row with the mouse.
  backend().Click(*window_, Centre("combo"));
  ASSERT_TRUE(combo->IsDropped());
  Point first = Centre("combo");
  // Five pixels below the combo falls in the first row of the dropped box, which opens beneath it.
  first.y = combo->GetPos().bottom + 5;
  backend().Click(*window_, first);
  EXPECT_FALSE(combo->IsDropped());
  EXPECT_EQ(combo->GetCurSel(), 0);
  EXPECT_EQ(window_->notes().seen.back().sType, "itemselect");
  // RemoveAll resets the selection to -1, and selecting in an empty combo fails.
  combo->RemoveAll();
  EXPECT_EQ(combo->GetCurSel(), -1);
  EXPECT_FALSE(combo->SelectItem(0));
}

TEST_F(NotificationTest, ListRowsClickSelectAndActivate) {
  auto* list = window_->Find<CListUI>("list");
  backend().Click(*window_, Centre("row1"));
  EXPECT_EQ(list->GetCurSel(), 1);
  // A row click focuses the row, reports itemclick from the row and then itemselect from the list,
  // with the row index in wParam.
  EXPECT_EQ(Seen(), (Seq{{"setfocus", "row1"}, {"itemclick", "row1"}, {"itemselect", "list"}}));
  EXPECT_EQ(window_->notes().seen.back().wParam, 1u);
  window_->notes().seen.clear();
  // A double click selects the row and ends with itemactivate.
  backend().DoubleClick(*window_, Centre("row0"));
  EXPECT_EQ(list->GetCurSel(), 0);
  EXPECT_EQ(window_->notes().seen.back().sType, "itemactivate");
  window_->notes().seen.clear();
  list->SelectItem(0);  // already selected
  EXPECT_TRUE(Seen().empty());
  backend().Click(*window_, Centre("h_number"));
  EXPECT_EQ(window_->notes().seen.back().sType, "headerclick");
  EXPECT_EQ(window_->notes().seen.back().pSender->GetName(), "h_number");
}

// Assistive technology activates a row with no click before it: the row
// must still be the one the list's buttons then act on.
TEST_F(NotificationTest, ARowActivatedWithoutAClickBecomesTheCurrentOne) {
  auto* list = window_->Find<CListUI>("list");
  ASSERT_TRUE(window_->Find<CControlUI>("row1")->Activate());
  EXPECT_EQ(list->GetCurSel(), 1);
  // The list's itemselect must come before the row's itemactivate.
  EXPECT_EQ(Seen(), (Seq{{"itemselect", "list"}, {"itemactivate", "row1"}}));
}

TEST_F(NotificationTest, SliderReportsOnRelease) {
  auto* slider = window_->Find<CSliderUI>("slider");
  const Rect r = slider->GetPos();
  slider->SetValue(50);  // from code: silent
  EXPECT_TRUE(Seen().empty());
  // A press at the right end jumps straight to the maximum, 100, yet reports only setfocus;
  // valuechanged waits for the release.
  backend().MouseDown(*window_, {r.right - 1, (r.top + r.bottom) / 2});
  EXPECT_EQ(slider->GetValue(), 100);
  EXPECT_EQ(Seen(), (Seq{{"setfocus", "slider"}}));
  backend().MouseMove(*window_, {r.left, (r.top + r.bottom) / 2});
  backend().MouseUp(*window_, {r.left, (r.top + r.bottom) / 2});
  // Dragging to the left edge reaches the minimum, 1, and the whole drag sends a single
  // valuechanged.
  EXPECT_EQ(slider->GetValue(), 1);
  EXPECT_EQ(Seen(), (Seq{{"setfocus", "slider"}, {"valuechanged", "slider"}}));
}

// Label that counts its own destruction through a shared int, so the test can see when a container
// deletes it.
class Counted : public CLabelUI {
 public:
  explicit Counted(int& deaths) : deaths_(deaths) {}
  ~Counted() override { ++deaths_; }

 private:
  int& deaths_;
};

TEST_F(NotificationTest, ContainersOwnTheirItems) {
  auto* list = window_->Find<CListUI>("list");
  int deaths = 0;
  // Three rows all named made, each owning one Counted; the list takes ownership of each row.
  for (int i = 0; i < 3; ++i) {
    auto* row = new CListContainerElementUI;
    row->Add(new Counted(deaths));
    row->SetName("made");
    list->Add(row);
  }
  // The two rows from kForm plus the three added ones.
  EXPECT_EQ(list->GetCount(), 5);
  EXPECT_NE(window_->manager().FindControl("made"), nullptr);
  // Index 2 is the first added row; removing it destroys the row together with its Counted.
  EXPECT_TRUE(list->RemoveAt(2));
  EXPECT_EQ(deaths, 1);
  EXPECT_NE(window_->manager().FindControl("made"), nullptr);  // the other rows of that name remain
  // An out-of-range index fails and deletes nothing.
  EXPECT_FALSE(list->RemoveAt(9));
  EXPECT_EQ(list->GetItemAt(9), nullptr);
  // RemoveAll deletes every item, the form's row0 and row1 included, and their names can no longer
  // be found through the manager.
  list->RemoveAll();
  EXPECT_EQ(deaths, 3);
  EXPECT_EQ(list->GetCount(), 0);
  EXPECT_EQ(list->GetCurSel(), -1);
  EXPECT_EQ(window_->manager().FindControl("made"), nullptr);
  EXPECT_EQ(window_->manager().FindControl("row0"), nullptr);
}

TEST_F(NotificationTest, AttributeListAppliesInOrder) {
  CControlUI* label = window_->manager().FindControl("stat_callin");
  // Attributes apply left to right, so a repeated name keeps its last value (width 20, visible
  // true), and quoted values keep their spaces.
  label->ApplyAttributeList(R"(width="10" visible="false" width="20" text="x y" visible="true")");
  EXPECT_EQ(label->GetFixedWidth(), 20);
  EXPECT_TRUE(label->IsVisible());
  EXPECT_EQ(label->GetText(), "x y");
}

}  // namespace
}  // namespace tellaro::kit::test
