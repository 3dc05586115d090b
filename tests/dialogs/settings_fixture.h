// The settings dialog opened through the real main window's settings
// command: the main window on the headless backend, with the real engine on
// loopback and the null sound device, a fresh data folder and database.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "store/account_row.h"
#include "store/system_settings.h"
#include "platform/xdg_autostart.h"
#include "support/phone_test.h"
#include "support/temp_folder.h"
#include "ui/dialogs/settings/dlg_cfg_wnd.h"
#include "ui/dialogs/settings/engine_telephony_settings.h"

namespace tellaro::testing {

// Stands in for the sound hardware only: lists the devices a test gives and
// records what the dialog selects; everything else reaches the real engine.
class HardwareStack final : public dialogs::TelephonySettings {
 public:
  HardwareStack(sip::SipEngine& engine, std::vector<stack::SoundDeviceInfo> devices,
                stack::SoundManager::DevicePair current, std::vector<stack::SoundManager::DevicePair>* chosen)
      : engine_(engine), devices_(std::move(devices)), current_(current), chosen_(chosen) {}

  void ChangeAccount(const std::function<void(AccountRow&)>& change) override { engine_.ChangeAccount(change); }
  int AddAccount() override { return engine_.AddAccount(); }
  void RemoveAccount(int acc_id) override { engine_.RemoveAccount(acc_id); }
  std::vector<stack::SoundDeviceInfo> SoundDevices() override { return devices_; }
  stack::SoundManager::DevicePair CurrentSoundDevices() override { return current_; }
  void SetSoundDevices(int capture, int playback) override {
    current_ = {capture, playback};
    chosen_->push_back(current_);
  }
  void SetMicrophoneLevel(int level) override { engine_.SetMicrophoneLevel(level); }
  void SetSpeakerLevel(int level) override { engine_.SetSpeakerLevel(level); }
  stack::Bridge::Levels SoundLevels() override { return engine_.SoundLevels(); }
  void SetSoundLoopback(bool on) override { engine_.SetSoundLoopback(on); }
  void SetCodecPriority(std::string_view name, int priority) override { engine_.SetCodecPriority(name, priority); }
  void ApplyCodecText(std::string_view text) override { engine_.ApplyCodecText(text); }

 private:
  dialogs::EngineTelephonySettings engine_;
  std::vector<stack::SoundDeviceInfo> devices_;
  stack::SoundManager::DevicePair current_;
  std::vector<stack::SoundManager::DevicePair>* chosen_;
};

// The real main window with the settings dialog opened through its settings
// command, without the service; the autostart entry is the real one, under a
// private configuration folder.
class SettingsFixture : public PhoneTest {
 protected:
  void SetUp() override {
    setenv("XDG_CONFIG_HOME", config_.path().c_str(), 1);
    PhoneSetup setup;
    setup.stored_account = StoredAccount::kTemplate;
    setup.settings_sql = {std::string("update system set codec='") + kCodecs + "'"};
    StartPhone(setup);
    if (HasFatalFailure()) return;
    ASSERT_NE(window_->engine(), nullptr);
    // The main window loads the stored account a second after its start; the
    // tests begin after that with the account they set up themselves.
    backend_.AdvanceTime(1000);
    backend_.RunPending();
    Account().Clear();
    CurrentAccount() = -1;
  }

  void TearDown() override {
    if (dialogs::CDlgCfgWnd::IsOpen() && dialog_) dialog_->Close();
    backend_.RunPending();
    PhoneTest::TearDown();
    EXPECT_EQ(exit_code_, -1) << "the stack ended the process";
  }

  void Customize(ui::MainWindowContext& context) override {
    context.desktop = &settings_services_;
    context.open_settings = [this] { OpenSettingsDialog(); };
  }

  // What the main window's settings command runs.
  void OpenSettingsDialog() {
    std::unique_ptr<dialogs::TelephonySettings> stack;
    if (fake_devices_.empty()) {
      stack = std::make_unique<dialogs::EngineTelephonySettings>(*window_->engine());
    } else {
      stack = std::make_unique<HardwareStack>(*window_->engine(), fake_devices_, fake_current_, &chosen_devices_);
    }
    if (auto* dialog = dialogs::CDlgCfgWnd::Open(
            {Settings(), Account(), CurrentAccount(), *window_, settings_services_, "/opt/tellaro/bin/tellaro"},
            std::move(stack))) {
      dialog_ = dialog;
      ++dialogs_opened_;
      dialog_->manager().UpdateLayout();
    }
  }

  // The settings command as the tray menu gives it.
  void GiveSettingsCommand() { window_->SendMessage(kit::WM_COMMAND, ui::kCmdSettings, 0); }

  dialogs::CDlgCfgWnd* OpenDialog() {
    GiveSettingsCommand();
    EXPECT_NE(dialog_, nullptr);
    return dialog_;
  }

  template <typename T = kit::CControlUI>
  T* Find(std::string_view name) {
    return dynamic_cast<T*>(dialog_->manager().FindControl(name));
  }
  std::string TextOf(std::string_view name) {
    kit::CControlUI* control = Find(name);
    return control ? control->GetText() : std::string("<missing " + std::string(name) + ">");
  }
  void SetTextOf(std::string_view name, std::string_view text) {
    kit::CControlUI* control = Find(name);
    ASSERT_NE(control, nullptr) << name;
    control->SetText(text);
  }

  // A real mouse click in the middle of a visible control of the dialog.
  void Click(std::string_view name) {
    kit::CControlUI* control = Find(name);
    ASSERT_NE(control, nullptr) << name;
    ClickOn(*dialog_, dialog_->manager(), control);
  }

  std::vector<std::string> MessageTexts() {
    std::vector<std::string> texts;
    for (const auto& shown : desktop_.message_box.TakeShown()) texts.push_back(shown.text);
    return texts;
  }

  static constexpr const char* kCodecs = "G729|PCMA|PCMU";

  TempFolder config_;
  platform::XdgAutostart autostart_;
  platform::Desktop settings_services_{desktop_.message_box, desktop_.tray,       desktop_.notifier,
                                       desktop_.popup_menu,  desktop_.uri_opener, desktop_.folder_chooser,
                                       autostart_,           desktop_.work_area};
  dialogs::CDlgCfgWnd* dialog_ = nullptr;
  int dialogs_opened_ = 0;
  std::vector<stack::SoundDeviceInfo> fake_devices_;
  stack::SoundManager::DevicePair fake_current_;
  std::vector<stack::SoundManager::DevicePair> chosen_devices_;
};

}  // namespace tellaro::testing
