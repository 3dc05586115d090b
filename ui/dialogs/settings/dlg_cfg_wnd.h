#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "store/account_row.h"
#include "store/system_settings.h"
#include "platform/desktop.h"
#include "ui/main_window_access.h"
#include "sip/sound_choice.h"
#include "ui/dialogs/settings/telephony_settings.h"
#include "ui/skinned_window.h"

namespace tellaro::dialogs {

// What the settings dialog works on: the in-memory settings and account, the
// main window (its texts and level sliders) and the desktop services.
struct SettingsDialogContext {
  SystemSettings& settings;
  AccountRow& account;
  std::atomic<int>& current_account;
  ui::MainWindowAccess& main_window;
  platform::Desktop& desktop;
  // The program the autostart entry starts.
  std::string executable;
};

// The settings dialog: a page list on the left, one page at a time on the
// right (accounts, audio devices, advanced media parameters, software options,
// caller number). It changes the in-memory settings and the running stack and
// never writes the database: the settings are saved by the main window's
// confirmed quit, the account only by the login panel. At most one exists.
class CDlgCfgWnd : public ui::SkinnedWindow {
 public:
  static constexpr const char* kLayout = "dlg_cfg_cs.xml";
  static constexpr int kWidth = 500;
  static constexpr int kHeight = 320;

  // Tab pages.
  enum Page : int { kPageAccount = 0, kPageHardware = 1, kPageAdvanced = 2, kPageSoftware = 3, kPageCallerNumber = 4 };

  CDlgCfgWnd(SettingsDialogContext context, std::unique_ptr<TelephonySettings> stack);
  ~CDlgCfgWnd() override;

  // Creates, centres and shows the dialog unless one is open already
  // (then nothing happens and nullptr is returned).
  static CDlgCfgWnd* Open(SettingsDialogContext context, std::unique_ptr<TelephonySettings> stack);
  // True from a dialog's start until it is closed.
  static bool IsOpen();

  // Accounts page.
  void FillAccountList();
  void ShowAccount(kit::CControlUI* row);
  void NewAccount();
  bool ApplyAccount();
  void SetOutgoingAccount();
  void DeleteAccount();
  void RefreshAccountStatus();

  // Audio devices page.
  void FillDeviceLists();
  void ChangeDevices();
  void ChangeLevel(kit::CControlUI* slider);
  void SetHardwareTest(bool on);
  void RefreshLevelMeters();
  bool HardwareTesting() const { return hw_testing_; }

  // Advanced page.
  void FillAdvancedPage();
  void ApplyAdvancedPage();
  void ChooseRecordFolder();
  void OpenRecordFolder();

  // Software page.
  void FillCodecLists(std::string_view codec_text);
  void MoveCodec(std::string_view button);
  void ApplySystemPage();

  // Caller-number page.
  void ApplyCallerNumber();

  void Notify(kit::TNotifyUI& msg) override;

 protected:
  void InitWindow() override;
  kit::LRESULT HandleMessage(kit::UINT msg, kit::WPARAM wparam, kit::LPARAM lparam) override;

 private:
  static constexpr kit::UINT kAccountStatusTimer = 3;
  static constexpr kit::UINT kLevelMeterTimer = 4;

  void InitDialog();
  void OnPageRow(const std::string& name);
  void OnClick(kit::CControlUI* sender);
  void SelectPage(int page);
  void SelectStoredStartFlags();

  // Control helpers; a missing control makes them do nothing.
  template <typename T = kit::CControlUI>
  T* Find(std::string_view name) const {
    return dynamic_cast<T*>(manager_.FindControl(name));
  }
  std::string TextOf(std::string_view name) const;
  void SetTextOf(std::string_view name, std::string_view text);
  bool IsChecked(std::string_view name) const;
  void SetChecked(std::string_view name, bool checked);
  void Message(std::string_view text, unsigned icon);
  std::string SelectedRowData(std::string_view list_name) const;

  SettingsDialogContext ctx_;
  std::unique_ptr<TelephonySettings> telephony_;
  bool acnt_editing_ = false;
  bool hw_testing_ = false;
  std::vector<sip::SoundDeviceInfo> snd_dev_table_;
};

}  // namespace tellaro::dialogs
