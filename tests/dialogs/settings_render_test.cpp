// Each page of the settings dialog as it looks, compared with its reference
// render.
#include <gtest/gtest.h>

#include <string>

#include "render_compare.h"
#include "settings_fixture.h"

namespace tellaro::dialogs {
namespace {

// Each test opens the dialog on a fixed account and three listed sound devices, so a page renders
// the same on every run and can be compared with a stored image.
class SettingsRender : public testing::SettingsFixture {
 protected:
  void SetUp() override {
    SettingsFixture::SetUp();
    AccountRow& account = Account();
    account.reg_srv = "127.0.0.1:5060";
    account.reg_user = account.auth_user = "2001";
    account.reg_pwd = "secret";
    account.reg_timeout = "60";
    account.is_enable = true;
    account.is_default = true;
    account.SetStatus(true, "在线");
    // A non-empty fake_devices_ makes OpenSettingsDialog use HardwareStack, so the hardware page
    // lists these three devices; fake_current_ {2, 2} is the pair it reports as selected.
    fake_devices_ = {{"Built-in Microphone", 2, 0, 48000},
                     {"HDMI Output", 0, 2, 48000},
                     {"USB Headset", 1, 2, 16000}};
    fake_current_ = {2, 2};
    // The account and devices must be in place before this, since OpenDialog hands them to the
    // dialog as it opens.
    OpenDialog();
    // Values that differ between runs get fixed ones.
    SetTextOf("sip_port", "5060");
    SetTextOf("rtp_port", "20000");
    SetTextOf("rcd_path", "/home/user/Recordings");
  }
};

TEST_F(SettingsRender, SoftwarePage) {
  testing::ExpectLooksLikeReference(dialog_->manager(), "dlg_cfg_software.png");
}

TEST_F(SettingsRender, HardwarePage) {
  Click("cfg_adv");
  testing::ExpectLooksLikeReference(dialog_->manager(), "dlg_cfg_hardware.png");
}

TEST_F(SettingsRender, AdvancedPage) {
  Click("cfg_adv");
  Click("cfg_basic_adv");
  testing::ExpectLooksLikeReference(dialog_->manager(), "dlg_cfg_advanced.png");
}

// This entry starts hidden, and Click aims at a visible control, so the test shows it first.
TEST_F(SettingsRender, AccountPage) {
  Find("cfg_basic_acnt")->SetVisible(true);
  Click("cfg_basic_acnt");
  testing::ExpectLooksLikeReference(dialog_->manager(), "dlg_cfg_account.png");
}

TEST_F(SettingsRender, CallerNumberPage) {
  Find("cfg_basic_tmp")->SetVisible(true);
  Click("cfg_basic_tmp");
  testing::ExpectLooksLikeReference(dialog_->manager(), "dlg_cfg_caller_number.png");
}

}  // namespace
}  // namespace tellaro::dialogs
