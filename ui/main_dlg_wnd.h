#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop.h"
#include "sip/main_window_link.h"
#include "sip/phone_events.h"
#include "sip/sip_engine.h"
#include "ui/main_layout.h"
#include "ui/main_window_access.h"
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
// engine, which schedules its work through MainWindowLink and tells what
// happened through PhoneObserver; the window turns that into texts, images
// and boxes.
class CMainDlgWnd final : public SkinnedWindow,
                          public sip::MainWindowLink,
                          public sip::PhoneObserver,
                          public MainWindowAccess {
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
  void ReloadRecentCalls();
  void SelectLine(int line_number);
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

  // Controls by their names in the main layout; a missing control makes an
  // operation do nothing.
  bool HasControl(std::string_view name);
  std::string GetText(std::string_view name);
  // Sets the text and repaints the control.
  void SetText(std::string_view name, std::string_view text);
  void SetVisible(std::string_view name, bool visible);
  void SetEnabled(std::string_view name, bool enabled);
  void SetFocus(std::string_view name);
  // The images of a button or option in its states; an empty name is left as it is.
  void SetImages(std::string_view name, std::string_view normal, std::string_view hot, std::string_view pushed,
                 std::string_view selected, std::string_view focused);

  // MainWindowLink.
  void Post(std::function<void()> work) override;
  void StartTimer(unsigned id, unsigned period_ms) override;
  void StopTimer(unsigned id) override;

  // MainWindowAccess.
  std::string Text(std::string_view key) override;
  void* MessageBoxOwner() override;
  void SetValue(std::string_view name, int value) override;

  // PhoneObserver.
  void PhoneStarted() override;
  void RegistrationChanged(const sip::RegistrationEvent& event) override;
  void BalanceKnown(std::string_view amount) override;
  void DialTextChanged(std::string_view text) override;
  void LineChanged(const sip::LineState& line) override;
  void LineIndicatorChanged(int line_number, sip::LineIndicator kind) override;
  void CallArrived(std::string_view number, bool line_was_free) override;
  void CallRings(std::string_view number) override;
  void CallStoppedRinging(std::string_view number, bool missed) override;
  void CallConnected(bool on_current_line) override;
  void CallEnded(const sip::CallEnd& end) override;
  void RecordingChanged(bool on) override;
  void Tell(sip::Notice notice, std::string_view detail) override;
  void StartupFailed(sip::StartupError error) override;
  bool AskAtStartup(sip::StartupQuestion question) override;

  void Notify(kit::TNotifyUI& msg) override;

 protected:
  kit::LRESULT HandleMessage(kit::UINT msg, kit::WPARAM wparam, kit::LPARAM lparam) override;
  void InitWindow() override;

 private:
  bool OnTimer(unsigned id);
  bool OnCommand(int id);
  void OpenWebPage(const std::string& address);
  void ShowDialDisplay(bool number_visible);
  // Dials the dial text or answers the ringing call, then the dial button has the focus.
  void DialOrAnswer();
  void PressDialKey(char key);
  std::string LineStatusText(sip::LineStatus status);
  // A desktop notification, which does not hold up a call.
  void ShowNotice(std::string_view text);
  // An error about the window's work.
  void ShowErrorBox(std::string_view text);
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
  std::string balance_;                  // the service's last answer, shown by the status tick
};

}  // namespace tellaro::ui
