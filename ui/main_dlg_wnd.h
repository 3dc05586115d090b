#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop.h"
#include "sip/main_window_link.h"
#include "sip/sip_engine.h"
#include "ui/main_layout.h"
#include "ui/skinned_window.h"

namespace tellaro::ui {

// What the main window is started with.
struct MainWindowContext {
  platform::Desktop* desktop = nullptr;
  std::string data_folder;
  // Ends the process after a fatal start-up error of the stack.
  std::function<void(int)> exit_process;
  bool use_sound_hardware = true;
  // Address the stack binds to; empty for the default.
  std::string local_address;
  // Stands in for the sound hardware when set (see sip::EngineContext).
  std::function<std::unique_ptr<stack::SoundDevice>()> make_sound_device;
  // Openers of the dialogs; an empty one opens nothing.
  std::function<void()> open_settings;
  std::function<void()> open_history;
  std::function<void()> open_address_book;
  // The desktop started the phone at login: no usage hint then.
  bool started_at_login = false;
};

// Commands of the tray menu.
enum TrayCommand : int { kCmdSettings = 300, kCmdCharge = 301, kCmdAbout = 302, kCmdQuit = 303 };

// The main window: login panel, dial display, dial pad, status lines, level
// sliders, tray icon and the timers that drive them. It owns the telephony
// engine, which reaches the window only through MainWindowLink.
class CMainDlgWnd final : public SkinnedWindow, public sip::MainWindowLink {
 public:
  static constexpr int kWidth = 280;
  static constexpr int kHeight = 430;

  explicit CMainDlgWnd(MainWindowContext context);
  ~CMainDlgWnd() override;

  // The engine, once the window was created (nullptr before).
  sip::SipEngine* engine() { return engine_.get(); }

  // Puts `number` into the dial display and dials it (redial from the dialogs).
  void DialNumber(const std::string& number);
  // Brings the window to the front, unhidden, with `number` (if any) waiting
  // in the dial display for the user to dial. A call on the line keeps its
  // own number there.
  void ShowPhoneLink(const std::string& number);

  // Login panel.
  void FillLoginForm();
  void ClearLogin();
  // Dial display and line.
  void PickRecentCall();
  void TakeCallerNumber();
  void HangUp();
  bool OnDialKey(unsigned virtual_key, bool shift);
  void ApplySliderLevel(kit::CControlUI* slider, int value);
  // Timers, tray and quit.
  void StatusTick();
  void UpdateTrayIcon(bool refresh);
  void OnTrayNotify(kit::LPARAM event);
  void ShowTrayMenu();
  void ConfirmAndQuit();
  // The quit of a session that ends (logout, SIGTERM): no question asked.
  void EndSession();

  // MainWindowLink.
  void Post(std::function<void()> work) override;
  std::string Text(std::string_view key) override;
  bool HasControl(std::string_view name) override;
  std::string GetText(std::string_view name) override;
  void SetText(std::string_view name, std::string_view text) override;
  void SetVisible(std::string_view name, bool visible) override;
  void SetEnabled(std::string_view name, bool enabled) override;
  void SetFocus(std::string_view name) override;
  void SetValue(std::string_view name, int value) override;
  void SetImages(std::string_view name, std::string_view normal, std::string_view hot, std::string_view pushed,
                 std::string_view selected, std::string_view focused) override;
  void StartTimer(unsigned id, unsigned period_ms) override;
  void StopTimer(unsigned id) override;
  void ShowNormal() override;
  void* MessageBoxOwner() override;
  void ShowErrorBox(std::string_view text) override;
  void ShowFatalErrorBox(std::string_view text) override;
  bool AskYesNo(std::string_view text) override;
  void ShowNotice(std::string_view text) override;
  void CallRings(std::string_view number) override;
  void CallStoppedRinging(std::string_view number, bool missed) override;
  void ReloadRecentCalls() override;
  void SelectLine(int line_number) override;

  void Notify(kit::TNotifyUI& msg) override;

 protected:
  kit::LRESULT HandleMessage(kit::UINT msg, kit::WPARAM wparam, kit::LPARAM lparam) override;
  void InitWindow() override;

 private:
  bool OnTimer(unsigned id);
  bool OnCommand(int id);
  void OpenWebPage(const std::string& address);
  void ShowDialDisplay(bool number_visible);
  void SubmitLogin();
  void HideToTray();
  void OnTrayHostLost();
  void OnCallAction(platform::CallAction action);
  // The user brought the window up: a missed call was seen.
  void SeenByUser();
  std::string CallerText(std::string_view number);
  void LeaveDesktop();
  std::string TrayStatusText();
  void RefreshTrayToolTip();
  // The tray menu (the host's own and the context menu) is for an online account only.
  bool TrayMenuAllowed();
  std::vector<platform::MenuItem> TrayMenuItems();
  void RefreshTrayMenu();

  MainWindowContext ctx_;
  std::unique_ptr<sip::SipEngine> engine_;
  bool balloon_up_ = false;
  bool call_ringing_ = false;
  bool missed_call_unseen_ = false;
  bool selecting_line_ = false;
  bool login_submitted_ = false;
  std::string tray_tip_;
  std::optional<bool> tray_menu_shown_;  // whether the host's menu holds the commands
};

}  // namespace tellaro::ui
