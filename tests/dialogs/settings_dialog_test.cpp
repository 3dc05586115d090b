// The settings dialog as a window: opened by the main window's settings
// command, one at a time, its start, its page navigation, its timers, closing,
// and that its changes reach the database only through the confirmed quit.
#include <gtest/gtest.h>

#include <string>

#include "settings_fixture.h"
#include "ui/kit/list.h"
#include "ui/kit/option.h"
#include "ui/kit/progress.h"
#include "ui/kit/tab_layout.h"

namespace tellaro::dialogs {
namespace {

using testing::SettingsFixture;

class SettingsDialog : public SettingsFixture {
 protected:
  int Page() { return Find<kit::CTabLayoutUI>("tab_cfg")->GetCurSel(); }

  std::int64_t StoredSipPort() {
    std::int64_t port = -1;
    ConfigDb().Query("select local_sip_port from system", {},
                     [&](const SqlRow& row) { port = row.Number("local_sip_port"); });
    return port;
  }
  std::string StoredAccount() {
    std::string account;
    ConfigDb().Query("select * from account", {}, [&](const SqlRow& row) {
      account += row.TextOr("reg_srv") + "|" + row.TextOr("reg_user") + "|" + row.TextOr("is_enable") + ";";
    });
    return account;
  }
};

TEST_F(SettingsDialog, StartsOnTheSoftwarePageFromTheStoredSettings) {
  Settings().autostart = false;
  Settings().hidestart = true;
  OpenDialog();
  ASSERT_TRUE(CDlgCfgWnd::IsOpen());
  EXPECT_EQ(Page(), CDlgCfgWnd::kPageSoftware);
  EXPECT_FALSE(Find<kit::COptionUI>("sys_autostart")->IsSelected());
  EXPECT_TRUE(Find<kit::COptionUI>("sys_hidestart")->IsSelected());
  EXPECT_EQ(Find<kit::CListUI>("cfg_basic_list")->GetCurSel(), 0);
  EXPECT_TRUE(Find("cfg_basic_list")->IsVisible());
  EXPECT_FALSE(Find("cfg_adv_list")->IsVisible());
  EXPECT_EQ(TextOf("sip_port"), std::to_string(sip_port_));
  EXPECT_EQ(TextOf("rcd_path"), Settings().rcd_path);
  EXPECT_EQ(Find<kit::CListUI>("codec_ac")->GetCount(), 3);
  // The account page has no entry, yet its list is filled: empty without an account.
  EXPECT_FALSE(Find("cfg_basic_acnt")->IsVisible());
  EXPECT_EQ(Find<kit::CContainerUI>("acnt_list")->GetCount(), 0);
  auto* native = kit::HeadlessBackend::Native(*dialog_);
  EXPECT_TRUE(native->HasTimer(3));
  EXPECT_TRUE(native->HasTimer(4));
}

TEST_F(SettingsDialog, ASecondCommandLeavesTheOpenDialogAlone) {
  OpenDialog();
  CDlgCfgWnd* first = dialog_;
  Click("cfg_adv");
  GiveSettingsCommand();
  EXPECT_EQ(dialogs_opened_, 1);
  EXPECT_EQ(dialog_, first);
  EXPECT_EQ(Page(), CDlgCfgWnd::kPageHardware);
}

TEST_F(SettingsDialog, ClosingStopsTheLoopBackTestAndAllowsANewDialog) {
  for (const std::string how : {"Esc", "closebtn"}) {
    SCOPED_TRACE(how);
    OpenDialog();
    Click("cfg_adv");
    Click("hw_test");
    ASSERT_TRUE(window_->engine()->SoundLoopback());
    EXPECT_EQ(TextOf("hw_test"), "测试停止");
    if (how == "Esc") {
      backend_.KeyPress(*dialog_, kit::VK_ESCAPE);
    } else {
      Click("closebtn");
    }
    backend_.RunPending();
    EXPECT_FALSE(CDlgCfgWnd::IsOpen());
    EXPECT_FALSE(window_->engine()->SoundLoopback());
    dialog_ = nullptr;
  }
  OpenDialog();
  EXPECT_EQ(dialogs_opened_, 3);
}

TEST_F(SettingsDialog, PageListsSwitchPagesAndStopTheTest) {
  OpenDialog();
  Click("cfg_adv");
  EXPECT_EQ(Page(), CDlgCfgWnd::kPageHardware);
  EXPECT_FALSE(Find("cfg_basic_list")->IsVisible());
  EXPECT_TRUE(Find("cfg_adv_list")->IsVisible());
  Click("hw_test");
  // Back to the hardware row: only the page changes, the test goes on.
  Click("cfg_basic_hw");
  EXPECT_TRUE(dialog_->HardwareTesting());
  Click("cfg_basic_adv");
  EXPECT_EQ(Page(), CDlgCfgWnd::kPageAdvanced);
  EXPECT_FALSE(dialog_->HardwareTesting());
  EXPECT_FALSE(window_->engine()->SoundLoopback());

  Click("cfg_basic_hw");
  Click("hw_test");
  ASSERT_TRUE(window_->engine()->SoundLoopback());
  Click("cfg_basic");
  EXPECT_EQ(Page(), CDlgCfgWnd::kPageSoftware);
  EXPECT_TRUE(Find("cfg_basic_list")->IsVisible());
  EXPECT_FALSE(Find("cfg_adv_list")->IsVisible());
  EXPECT_FALSE(window_->engine()->SoundLoopback());
  EXPECT_EQ(TextOf("hw_test"), "硬件测试");
}

TEST_F(SettingsDialog, TheSoftwareRowResetsTheFlagsAndAppliesThePageAgain) {
  Settings().autostart = true;
  OpenDialog();
  Click("sys_autostart");  // cleared, not applied
  Click("cfg_basic_sys");
  EXPECT_TRUE(Find<kit::COptionUI>("sys_autostart")->IsSelected());
  EXPECT_TRUE(autostart_.IsEnabled());
  EXPECT_TRUE(Settings().autostart);
}

TEST_F(SettingsDialog, TimersRefreshTheMetersAndTheAccountState) {
  OpenDialog();
  EXPECT_EQ(Find<kit::CProgressUI>("mic_detect")->GetValue(), 10);
  backend_.AdvanceTime(300);
  // Off the audio page the meters are left alone: reading them keeps the
  // microphone open.
  EXPECT_EQ(Find<kit::CProgressUI>("mic_detect")->GetValue(), 10);
  Click("cfg_adv");  // the audio page
  backend_.AdvanceTime(300);
  // The null device is silent: the meters drop to their minimum.
  EXPECT_EQ(Find<kit::CProgressUI>("mic_detect")->GetValue(), 1);
  EXPECT_EQ(Find<kit::CProgressUI>("spk_detect")->GetValue(), 1);
  // Without a selected account the state label is emptied.
  backend_.AdvanceTime(1000);
  EXPECT_EQ(TextOf("acnt_reg_stat"), "");
}

TEST_F(SettingsDialog, ChangesReachTheDatabaseOnlyThroughTheConfirmedQuit) {
  const std::int64_t stored_port = StoredSipPort();
  const std::string stored_account = StoredAccount();
  OpenDialog();
  Click("cfg_adv");
  Click("cfg_basic_adv");
  SetTextOf("sip_port", "7010");
  Click("adv_apply");
  dialog_->NewAccount();
  SetTextOf("acnt_srv", "127.0.0.1");
  SetTextOf("acnt_port", std::to_string(testing::UnusedUdpPort()));
  SetTextOf("acnt_name", "3001");
  ASSERT_TRUE(dialog_->ApplyAccount());
  EXPECT_EQ(Settings().local_sip_port, 7010);
  EXPECT_EQ(StoredSipPort(), stored_port);
  EXPECT_EQ(StoredAccount(), stored_account);

  desktop_.message_box.QueueAnswer(platform::kIdNo);
  window_->ConfirmAndQuit();
  EXPECT_EQ(StoredSipPort(), stored_port);

  desktop_.message_box.QueueAnswer(platform::kIdYes);
  window_->ConfirmAndQuit();
  EXPECT_EQ(StoredSipPort(), 7010);
  // The account table belongs to the login panel.
  EXPECT_EQ(StoredAccount(), stored_account);
}

TEST_F(SettingsDialog, TheCallerNumberPageOnlyAnswersWithItsMessage) {
  OpenDialog();
  Find("cfg_basic_tmp")->SetVisible(true);
  Click("cfg_basic_tmp");
  ASSERT_EQ(Page(), CDlgCfgWnd::kPageCallerNumber);
  SetTextOf("tmp_value", "02112345678");
  const SystemSettings before = Settings();
  Click("tmp_apply");
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{"请联系客服开通相关功能。"});
  EXPECT_EQ(TextOf("tmp_value"), "");
  EXPECT_EQ(Settings().codec, before.codec);
}

}  // namespace
}  // namespace tellaro::dialogs
