// Redial from the call history and the address book, opened from the real
// main window: the number goes through the main window's dial display and
// the call reaches the test service's echo number, but only while the line
// is free.
#include <memory>

#include "app/main_window_dialer_adapter.h"
#include "tests/ui/main_window_fixture.h"
#include "ui/dialogs/address_book/dlg_addr_wnd.h"
#include "ui/dialogs/history/dlg_his_wnd.h"
#include "ui/kit/list.h"

namespace tellaro::ui::testing {
namespace {

class MainWindowRedial : public MainWindowFixture {
 protected:
  void PrepareDatabase(ConfigDatabase& db) override {
    ASSERT_GT(db.Insert("insert into history(answered, length, number, time, type) values(1, '5', '600', "
                        "'2026-01-02 03:04:05', 1)",
                        {}),
              0);
    ASSERT_GT(db.Insert("insert into addr(name, phone, type) values('Echo', '600', 2)", {}), 0);
  }
  void Customize(MainWindowContext& context) override {
    MainWindowFixture::Customize(context);
    context.open_history = [this] { history_ = dialogs::CDlgHisWnd::Open(ConfigDb(), *dialer_); };
    context.open_address_book = [this] { book_ = dialogs::CDlgAddrWnd::Open(ConfigDb(), *dialer_); };
  }

  // Clicks the control `name` in the first row of the dialog's list.
  void ClickInFirstRow(SkinnedWindow& dialog, std::string_view list_name, std::string_view name) {
    auto* list = dynamic_cast<kit::CListUI*>(dialog.manager().FindControl(list_name));
    ASSERT_NE(list, nullptr);
    ASSERT_GE(list->GetCount(), 1);
    kit::CControlUI* control =
        list->GetItemAt(0)->FindControl([name](kit::CControlUI* c) { return c->GetName() == name; });
    ClickOn(dialog, dialog.manager(), control);
    backend_.RunPending();
  }

  std::size_t CallsTo600() const {
    std::size_t count = 0;
    const std::string log = service_.log();
    for (auto at = log.find("call from 2001 to 600"); at != std::string::npos;
         at = log.find("call from 2001 to 600", at + 1)) {
      ++count;
    }
    return count;
  }

  void WaitForConnectedCall() {
    ASSERT_TRUE(WaitFor([&] { return window_->engine()->CurrentCallSeconds() >= 1; }))
        << window_->GetText("stat_callout") << "\n" << service_.log();
  }
  // Hangs up a connected call and waits until the stack has let it go: the far
  // end answered the BYE and the call's length is in its history row. Then the
  // end-of-call timer resets the panel, as it does two seconds after a call.
  void HangUpAndWait() {
    ClickOn("btn_hang");
    ASSERT_TRUE(WaitFor([&] {
      const auto rows = History();
      return !window_->engine()->CurrentLineBusy() && !rows.empty() && rows.back().length >= 1;
    }));
    backend_.RunPending();
    backend_.AdvanceTime(2100);
    backend_.RunPending();
  }

  std::unique_ptr<MainWindowDialerAdapter> dialer_;
  dialogs::CDlgHisWnd* history_ = nullptr;
  dialogs::CDlgAddrWnd* book_ = nullptr;
};

TEST_F(MainWindowRedial, HistoryAndAddressBookDialTheEchoNumberWhenTheLineIsFree) {
  dialer_ = std::make_unique<MainWindowDialerAdapter>(*window_);
  LogIn();

  ClickOn("btn_his");
  ASSERT_NE(history_, nullptr);
  // The first row comes expanded with its buttons.
  ClickInFirstRow(*history_, "his_list", "btn_redial");
  history_ = nullptr;  // it closed itself after dialling
  EXPECT_EQ(window_->GetText("edit_dialnum"), "600");
  EXPECT_TRUE(Visible("edit_dialnum"));
  WaitForConnectedCall();
  EXPECT_EQ(CallsTo600(), 1u);
  EXPECT_EQ(History().size(), 2u);

  // While the line is busy the address book's redial does nothing.
  ClickOn("btn_addr");
  ASSERT_NE(book_, nullptr);
  ClickInFirstRow(*book_, "addr_list", "redial");
  backend_.RunPending();
  EXPECT_EQ(History().size(), 2u);
  EXPECT_EQ(CallsTo600(), 1u);
  ASSERT_TRUE(book_->GetHWND()) << "the book stays open";

  HangUpAndWait();
  ClickInFirstRow(*book_, "addr_list", "redial");
  book_ = nullptr;
  EXPECT_EQ(window_->GetText("edit_dialnum"), "600");
  WaitForConnectedCall();
  ASSERT_TRUE(WaitFor([&] { return CallsTo600() == 2; })) << service_.log();
  const auto rows = History();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2].number, "600");
  EXPECT_EQ(rows[2].type, 1);
  HangUpAndWait();
}

}  // namespace
}  // namespace tellaro::ui::testing
