// A user's whole journey through the real main window on the headless
// backend, against the test service on loopback: remembered account, login,
// balance, dialling by pad and keyboard, a call to the echo number, hang-up,
// the recent-calls list, dialling again from it, and the confirmed quit; the
// keyboard in the login form and the recent calls, the longest number, and
// the account name in the status line.
#include <algorithm>

#include "tests/support/pixels.h"
#include "tests/ui/main_window_fixture.h"
#include "ui/kit/text_painter.h"

namespace tellaro::ui::testing {
namespace {

using MainWindowJourney = MainWindowFixture;

TEST_F(MainWindowJourney, LogInSeeTheBalanceCallTheEchoNumberAndFindItInRecentCalls) {
  // One second after start the remembered account fills the form.
  ASSERT_TRUE(WaitFor([&] { return window_->GetText("login_uname") == kUser; }));
  EXPECT_EQ(window_->GetText("login_upwd"), kPassword);
  EXPECT_TRUE(Visible("login_panel"));
  EXPECT_FALSE(Visible("main_panel"));

  // Keys typed into the name field are the field's: the password empties,
  // the dial display stays empty.
  ClickOn("login_uname");
  backend_.KeyPress(*window_, '7');
  EXPECT_NE(window_->GetText("login_uname").find('7'), std::string::npos) << window_->GetText("login_uname");
  EXPECT_EQ(window_->GetText("login_upwd"), "");
  EXPECT_EQ(window_->GetText("edit_dialnum"), "");
  window_->SetText("login_uname", kUser);
  ClickOn("login_upwd");
  backend_.TypeText(*window_, kPassword);
  EXPECT_EQ(window_->GetText("login_upwd"), kPassword);
  EXPECT_EQ(window_->GetText("edit_dialnum"), "");

  ClickOn("login_submit");
  ASSERT_TRUE(WaitFor([&] { return Visible("main_panel"); }))
      << window_->GetText("login_status") << "\n" << service_.log();
  EXPECT_FALSE(Visible("login_panel"));
  EXPECT_TRUE(Visible("sys_ico"));
  EXPECT_TRUE(Account().Online());
  EXPECT_EQ(window_->GetText("stat_ext"), std::string("{i reg_ok.png} ") + kUser);
  // Once logged in, the phone speaks the service's wire format.
  EXPECT_NE(service_.log().find("wrapped for 2001"), std::string::npos);
  ASSERT_TRUE(WaitFor([&] { return window_->GetText("acnt_balance") == "余额：12.50"; }))
      << window_->GetText("acnt_balance");

  // The empty dial display shows the recent calls; a digit shows the number.
  EXPECT_TRUE(Visible("last_callhis_list"));
  EXPECT_FALSE(Visible("edit_dialnum"));
  ClickOn("btn_num_6");
  EXPECT_TRUE(Visible("edit_dialnum"));
  EXPECT_FALSE(Visible("last_callhis_list"));
  backend_.KeyPress(*window_, '0');
  // Tab moves the focus and dials nothing; digits still dial with a button focused by the keyboard.
  backend_.KeyPress(*window_, kit::VK_TAB);
  ASSERT_TRUE(window_->manager().IsFocusShown());
  backend_.KeyPress(*window_, kit::VK_NUMPAD0);
  backend_.KeyPress(*window_, '9');
  EXPECT_EQ(window_->GetText("edit_dialnum"), "6009");
  backend_.KeyPress(*window_, kit::VK_BACK);
  EXPECT_EQ(window_->GetText("edit_dialnum"), "600");
  ClickOn("btn_dial");

  ASSERT_TRUE(WaitFor([&] { return window_->engine()->CurrentCallSeconds() >= 2; }))
      << window_->GetText("stat_callout");
  // The call clock runs in the status line.
  ASSERT_TRUE(WaitFor([&] { return window_->GetText("stat_callout").find("00:00:0") != std::string::npos; }))
      << window_->GetText("stat_callout");

  ClickOn("btn_hang");
  ASSERT_TRUE(WaitFor([&] {
    const auto rows = History();
    return !rows.empty() && rows.back().length >= 2;
  }));
  auto rows = History();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].number, "600");
  EXPECT_EQ(rows[0].type, 1);
  EXPECT_EQ(rows[0].answered, 1);

  auto* recent = dynamic_cast<kit::CComboUI*>(Control("last_callhis_list"));
  ASSERT_NE(recent, nullptr);
  ASSERT_EQ(recent->GetCount(), 1);
  EXPECT_EQ(recent->GetItemAt(0)->GetText(), "600");
  EXPECT_TRUE(recent->IsVisible());
  EXPECT_FALSE(Visible("edit_dialnum"));
  EXPECT_EQ(window_->GetText("edit_dialnum"), "");
  EXPECT_EQ(window_->GetText("stat_callout"), "");

  // Picking the recent call puts its number into the dial display, and the
  // dial button calls it again.
  ASSERT_TRUE(WaitFor([&] { return !window_->engine()->CurrentLineBusy(); }));
  recent->SelectItem(0);
  EXPECT_EQ(window_->GetText("edit_dialnum"), "600");
  ClickOn("btn_dial");
  ASSERT_TRUE(WaitFor([&] { return window_->engine()->CurrentCallSeconds() >= 1; }))
      << window_->GetText("stat_callout") << "\n" << service_.log();
  // Esc hangs up as the hang-up button does.
  backend_.KeyPress(*window_, kit::VK_ESCAPE);
  ASSERT_TRUE(WaitFor([&] {
    rows = History();
    return rows.size() == 2 && rows.back().length >= 1;
  }));
  EXPECT_EQ(rows[1].number, "600");
  ASSERT_TRUE(WaitFor([&] { return recent->GetCount() == 2; }));
}

TEST_F(MainWindowJourney, EnterInTheLoginFormLogsInButANameTooLongForTheServiceIsRefusedAtOnce) {
  ASSERT_TRUE(WaitFor([&] { return Text("login_uname") == kUser; }));
  // 32 characters: the service's wire format carries at most 31.
  const std::string long_name(32, '7');
  window_->SetText("login_uname", long_name);
  window_->SetText("login_upwd", kPassword);
  ClickOn("login_upwd");
  backend_.KeyPress(*window_, kit::VK_RETURN);
  EXPECT_EQ(Text("login_status"), SkinText("uistr_login_too_long"));
  EXPECT_FALSE(SkinText("uistr_login_too_long").empty());
  EXPECT_EQ(Text("login_uname"), long_name);
  EXPECT_EQ(Text("login_upwd"), kPassword);
  EXPECT_TRUE(Control("login_submit")->IsEnabled());
  EXPECT_EQ(Account().reg_user, kUser);

  window_->SetText("login_uname", kUser);
  window_->SetText("login_upwd", kPassword);
  ClickOn("login_uname");
  backend_.KeyPress(*window_, kit::VK_RETURN);
  ASSERT_TRUE(WaitFor([&] { return Visible("main_panel"); })) << Diagnostics();
  EXPECT_TRUE(Online());
}

class MainWindowWithNoStoredAccount : public MainWindowFixture {
 protected:
  MainWindowWithNoStoredAccount() { setup_.stored_account = tellaro::testing::StoredAccount::kTemplate; }
};

TEST_F(MainWindowWithNoStoredAccount, ALoginSentBeforeTheStoredAccountIsReadIsKept) {
  // Typed and sent in the phone's first second, before it reads the stored
  // (empty) account into the form.
  window_->SetText("login_uname", kUser);
  window_->SetText("login_upwd", kPassword);
  ClickOn("login_submit");
  ASSERT_TRUE(WaitFor([&] { return Visible("main_panel") && Online(); })) << Diagnostics();
  AdvanceWindowClock(2000);
  EXPECT_TRUE(Online());
  EXPECT_EQ(Account().reg_pwd, kPassword);
  EXPECT_EQ(Text("login_uname"), kUser);
  EXPECT_EQ(Text("login_upwd"), kPassword);
}

TEST_F(MainWindowWithNoStoredAccount, ALoginTypedBeforeTheStoredAccountIsReadStaysInTheForm) {
  window_->SetText("login_uname", kUser);
  window_->SetText("login_upwd", kPassword);
  AdvanceWindowClock(2000);
  EXPECT_EQ(Text("login_uname"), kUser);
  EXPECT_EQ(Text("login_upwd"), kPassword);
  ClickOn("login_submit");
  EXPECT_TRUE(WaitFor([&] { return Visible("main_panel") && Online(); })) << Diagnostics();
}

TEST_F(MainWindowJourney, EnterInTheRecentCallsOnlyPicksTheNumberAndADigitPastTheLongestNumberIsDropped) {
  LogIn();
  CallAndWaitUntilConnected("600");
  HangUpAndWaitUntilFree();
  ASSERT_TRUE(WaitForLastCallLength());
  auto* recent = dynamic_cast<kit::CComboUI*>(Control("last_callhis_list"));
  ASSERT_NE(recent, nullptr);
  ASSERT_EQ(recent->GetCount(), 1);

  // The user sees the number before dialling it.
  ClickOn("last_callhis_list");
  backend_.KeyPress(*window_, kit::VK_DOWN);
  backend_.KeyPress(*window_, kit::VK_RETURN);
  EXPECT_EQ(Text("edit_dialnum"), "600");
  EXPECT_FALSE(recent->IsDropped());
  EXPECT_FALSE(LineBusy());
  EXPECT_EQ(ServiceLogCount("call from 2001 to 600"), 1u) << service_.log();

  // 30 digits are the longest number; the 31st leaves it on screen.
  window_->engine()->ClearDialText();
  const std::string longest(30, '5');
  for (const char digit : longest) backend_.KeyPress(*window_, static_cast<kit::UINT>(digit));
  EXPECT_EQ(Text("edit_dialnum"), longest);
  backend_.KeyPress(*window_, '6');
  EXPECT_EQ(Text("edit_dialnum"), longest);
  EXPECT_TRUE(Visible("edit_dialnum"));
  EXPECT_FALSE(Visible("last_callhis_list"));
}

// The account name after the status icon is drawn as typed: braces in it
// are no markup, so "7{b}7" is drawn wider than "77" by the braces' width.
TEST_F(MainWindowJourney, TheAccountNameInTheStatusLineIsDrawnAsTyped) {
  ASSERT_TRUE(WaitFor([&] { return Text("login_uname") == kUser; }));
  window_->SetText("login_uname", "7{b}7");
  window_->SetText("login_upwd", kPassword);
  ClickOn("login_submit");
  ASSERT_TRUE(WaitFor([&] { return Text("stat_ext") == "{i reg_stop.png} 7{b}7"; })) << Text("stat_ext");

  kit::CControlManagerUI& manager = window_->manager();
  manager.FindControl("login_panel")->SetVisible(false);
  manager.FindControl("main_panel")->SetVisible(true);
  manager.UpdateLayout();
  kit::CControlUI* status = Control("stat_ext");
  const kit::Rect place = status->GetPos();
  const std::string shown = status->GetText();
  // Columns of the label that differ from the label without a name.
  auto drawn_width = [&](const std::string& text) {
    status->SetText("{i reg_stop.png} ");
    cairo_surface_t* empty = manager.RenderToSurface();
    status->SetText(text);
    cairo_surface_t* drawn = manager.RenderToSurface();
    int left = place.right;
    int right = place.left;
    for (int y = place.top; y < place.bottom; ++y) {
      for (int x = place.left; x < place.right; ++x) {
        if (tellaro::testing::PixelAt(empty, x, y) == tellaro::testing::PixelAt(drawn, x, y)) continue;
        left = std::min(left, x);
        right = std::max(right, x + 1);
      }
    }
    cairo_surface_destroy(empty);
    cairo_surface_destroy(drawn);
    return right - left;
  };
  cairo_t* cr = cairo_create(manager.RenderToSurface());
  const int braces = kit::MeasureTextWidth(cr, manager.Fonts(), "{b}", -1);
  cairo_surface_destroy(cairo_get_target(cr));
  cairo_destroy(cr);
  EXPECT_GE(drawn_width(shown) - drawn_width("{i reg_stop.png} 77"), braces - 3);
}

}  // namespace
}  // namespace tellaro::ui::testing
