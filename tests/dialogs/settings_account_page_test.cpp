// The accounts page against the running stack: create, change, disable,
// delete the one account, and choose it for outgoing calls.
#include <gtest/gtest.h>

#include <string>

#include "settings_fixture.h"
#include "ui/kit/combo.h"
#include "ui/kit/option.h"
#include "ui/kit/tab_layout.h"

namespace tellaro::dialogs {
namespace {

using testing::SettingsFixture;

class AccountPage : public SettingsFixture {
 protected:
  // Each test gets a UDP port that is unused at setup time, and every account the test fills uses
  // it as the registrar port.
  void SetUp() override {
    SettingsFixture::SetUp();
    registrar_port_ = std::to_string(testing::UnusedUdpPort());
  }

  // The page has no visible entry in the shipped skin; show it as its row would.
  void ShowAccountPage() {
    Find("cfg_basic_acnt")->SetVisible(true);
    Click("cfg_basic_acnt");
    ASSERT_EQ(Find<kit::CTabLayoutUI>("tab_cfg")->GetCurSel(), CDlgCfgWnd::kPageAccount);
  }

  // The port field always gets the fixture's registrar port; only host, user and password vary.
  void FillFields(const std::string& host, const std::string& user, const std::string& password) {
    SetTextOf("acnt_srv", host);
    SetTextOf("acnt_port", registrar_port_);
    SetTextOf("acnt_name", user);
    SetTextOf("acnt_pwd", password);
  }

  kit::CComboUI* List() { return Find<kit::CComboUI>("acnt_list"); }
  std::string RowText() { return List()->GetCount() > 0 ? List()->GetItemAt(0)->GetText() : "<none>"; }

  std::string registrar_port_;
};

TEST_F(AccountPage, NewAccountGoesToTheStackAndBecomesTheOutgoingOne) {
  OpenDialog();
  ShowAccountPage();
  Click("acnt_new");
  EXPECT_EQ(TextOf("acnt_port"), "8060");
  EXPECT_EQ(TextOf("acnt_timeout"), "60");
  EXPECT_TRUE(Find<kit::COptionUI>("acnt_enabled")->IsSelected());
  FillFields("127.0.0.1", "3001", "");  // an empty password is accepted
  Click("acnt_apply");

  const AccountRow& account = Account();
  // An id other than -1 means the account was added to the stack; the server is stored as
  // host:port.
  EXPECT_NE(account.acc_id, -1);
  EXPECT_EQ(account.reg_srv, "127.0.0.1:" + registrar_port_);
  EXPECT_EQ(account.auth_user, "3001");
  EXPECT_EQ(account.reg_pwd, "");
  EXPECT_TRUE(account.is_default);
  EXPECT_EQ(CurrentAccount(), 0);
  EXPECT_EQ(account.GetStatus().text, "登录中..");
  // The row shows user@host:port, and " (*)" marks the outgoing account.
  EXPECT_EQ(RowText(), "3001@127.0.0.1:" + registrar_port_ + " (*)");
  EXPECT_EQ(List()->GetCurSel(), 0);
  EXPECT_EQ(TextOf("acnt_reg_stat"), "{a}{f 3}登录中..{/f}{/a}");
  EXPECT_TRUE(MessageTexts().empty());

  // "+" with the account present: the limit, and nothing changes.
  Click("acnt_new");
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{"账号数量已达授权限制，不能再添加！"});
  EXPECT_EQ(TextOf("acnt_name"), "3001");
}

TEST_F(AccountPage, ApplyingTheAccountDisabledTakesItOutOfTheStack) {
  OpenDialog();
  ShowAccountPage();
  Click("acnt_new");
  FillFields("127.0.0.1", "3001", "pw");
  Click("acnt_apply");
  ASSERT_NE(Account().acc_id, -1);
  // Called only to drain the messages gathered so far.
  MessageTexts();

  Click("acnt_enabled");
  Click("acnt_apply");
  // Applying with the enable box cleared takes the account out of the stack again (id -1) and
  // stores it as disabled.
  EXPECT_EQ(Account().acc_id, -1);
  EXPECT_FALSE(Account().is_enable);
  EXPECT_EQ(TextOf("acnt_reg_stat"), "{a}{f 3}账号禁用{/f}{/a}");
  // A single account is always offered as outgoing account, which a
  // disabled one cannot be.
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{"账号未启用不能设置为呼出账号.."});
  Click("acnt_outgoing");
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{"账号未启用不能设置为呼出账号.."});

  // Enabled again, it is re-added and keeps its outgoing mark.
  Click("acnt_enabled");
  Click("acnt_apply");
  EXPECT_NE(Account().acc_id, -1);
  EXPECT_EQ(RowText(), "3001@127.0.0.1:" + registrar_port_ + " (*)");
  EXPECT_EQ(CurrentAccount(), 0);
  EXPECT_TRUE(MessageTexts().empty());
}

TEST_F(AccountPage, IncompleteOrUnusableInputChangesNothing) {
  OpenDialog();
  ShowAccountPage();
  Click("acnt_new");
  // Each case leaves one field empty, puts extra parameters after the host, or gives a port that
  // is not a number or is above 65535. Unlike the advanced page ports, 70000 is refused here
  // rather than wrapped. Every case must be refused without storing, listing or showing a message.
  const struct {
    std::string host, port, user, timeout;
  } cases[] = {
      {"", "5060", "3001", "60"},
      {"127.0.0.1", "", "3001", "60"},
      {"127.0.0.1", "5060", "", "60"},
      {"127.0.0.1", "5060", "3001", ""},
      {"host;transport=tcp", "5060", "3001", "60"},
      {"127.0.0.1", "50x", "3001", "60"},
      {"127.0.0.1", "70000", "3001", "60"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host + " " + c.port + " " + c.user + " " + c.timeout);
    SetTextOf("acnt_srv", c.host);
    SetTextOf("acnt_port", c.port);
    SetTextOf("acnt_name", c.user);
    SetTextOf("acnt_timeout", c.timeout);
    EXPECT_FALSE(dialog_->ApplyAccount());
    EXPECT_EQ(Account().reg_srv, "");
    EXPECT_EQ(List()->GetCount(), 0);
  }
  EXPECT_TRUE(MessageTexts().empty());
}

TEST_F(AccountPage, DeleteEmptiesTheListAndApplyThenWaitsForANewAccount) {
  OpenDialog();
  ShowAccountPage();
  Click("acnt_new");
  FillFields("127.0.0.1", "3001", "pw");
  Click("acnt_apply");
  ASSERT_EQ(List()->GetCount(), 1);

  // A "No" answer to the confirmation keeps the account both in the list and in the stack.
  desktop_.message_box.QueueAnswer(platform::kIdNo);
  Click("acnt_del");
  EXPECT_EQ(List()->GetCount(), 1);
  EXPECT_NE(Account().acc_id, -1);

  desktop_.message_box.QueueAnswer(platform::kIdYes);
  Click("acnt_del");
  EXPECT_EQ(List()->GetCount(), 0);
  EXPECT_EQ(Account().acc_id, -1);
  EXPECT_EQ(Account().reg_srv, "");
  // Deletion clears the stored server and the default mark as well as the stack id.
  EXPECT_FALSE(Account().is_default);
  MessageTexts();
  // The fields keep the deleted account, but Apply has nothing to change.
  EXPECT_EQ(TextOf("acnt_name"), "3001");
  EXPECT_TRUE(dialog_->ApplyAccount());
  EXPECT_EQ(Account().reg_srv, "");
  // After the one-second refresh the status label is emptied, since no account is left.
  backend_.AdvanceTime(1000);
  EXPECT_EQ(TextOf("acnt_reg_stat"), "");

  // Once the account is deleted, "+" may create one again.
  Click("acnt_new");
  FillFields("127.0.0.1", "3002", "pw");
  Click("acnt_apply");
  EXPECT_EQ(Account().auth_user, "3002");
  EXPECT_NE(Account().acc_id, -1);
}

TEST_F(AccountPage, AnExistingAccountIsShownAndFollowsItsRegistrationState) {
  // The account row is set up before the dialog opens, with a registration state already set.
  AccountRow& account = Account();
  account.reg_srv = "127.0.0.1:" + registrar_port_;
  account.reg_user = account.auth_user = "4001";
  account.reg_pwd = "secret";
  account.reg_timeout = "120";
  account.is_enable = true;
  account.SetStatus(false, "超时等待重试..");
  OpenDialog();
  // Filled at the start although the page is not shown.
  EXPECT_EQ(TextOf("acnt_srv"), "127.0.0.1");
  // The stored "host:port" is split into the two fields.
  EXPECT_EQ(TextOf("acnt_port"), registrar_port_);
  EXPECT_EQ(TextOf("acnt_name"), "4001");
  EXPECT_EQ(TextOf("acnt_timeout"), "120");
  EXPECT_TRUE(Find<kit::COptionUI>("acnt_enabled")->IsSelected());
  EXPECT_EQ(TextOf("acnt_reg_stat"), "{a}{f 3}超时等待重试..{/f}{/a}");

  account.SetStatusText("在线");
  // The status label follows the account state on the next one-second refresh.
  backend_.AdvanceTime(1000);
  EXPECT_EQ(TextOf("acnt_reg_stat"), "{a}{f 3}在线{/f}{/a}");
}

TEST_F(AccountPage, MarkupInAccountTextsStaysText) {
  AccountRow& account = Account();
  account.reg_srv = "127.0.0.1:5060";
  account.reg_user = account.auth_user = "{b}x<i a.png>";
  OpenDialog();
  // Braces and angle brackets from the stored texts are turned into parentheses in the row, so
  // they show as plain text.
  EXPECT_EQ(RowText(), "(b)x(i a.png)@127.0.0.1:5060");
}

}  // namespace
}  // namespace tellaro::dialogs
