#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "store/account_row.h"
#include "store/config_db.h"
#include "store/system_settings.h"
#include "sip/call_log.h"
#include "sip/call_recording.h"
#include "sip/call_slots.h"
#include "sip/dial_display.h"
#include "sip/main_window_link.h"
#include "sip/phone_events.h"
#include "sip/ringing.h"
#include "sip/tones.h"
#include "wire/wire_cipher_settings.h"
#include "stack/bridge.h"
#include "stack/endpoint.h"
#include "stack/sound_device.h"
#include "stack/sound_manager.h"

namespace tellaro::sip {

// Everything the engine needs from the rest of the program.
struct EngineContext {
  ConfigDatabase& db;
  SystemSettings& settings;
  AccountRow& account;
  std::atomic<int>& current_account;
  MainWindowLink& window;
  PhoneObserver& observer;
  std::string data_folder;
  // Ends the process after a fatal start-up error (std::exit outside tests).
  std::function<void(int)> exit_process;
  // False keeps the stack away from sound hardware (tests, machines without it).
  bool use_sound_hardware = true;
  // Address the SIP and media transports bind to; empty for the default.
  std::string local_address;
  // Makes the device that stands in for the sound hardware (a file-backed
  // one in tests and demos); empty for none.
  std::function<std::unique_ptr<stack::SoundDevice>()> make_sound_device;
  // The process's one wire cipher state, which the transports' hooks share.
  wire::WireCipherSettings& wire = wire::ProcessWireSettings();
};

// The telephony engine: starts and stops the stack from the settings,
// registers the account, places and follows calls, plays tones, sends DTMF,
// records, and asks for the balance. Operations named after user actions run
// on the user-interface thread; the On* handlers run on the stack's thread.
// The stack's lock guards the line table and the parts the calls use (call
// log, tones, call slots, recording, ringing): user-interface operations
// hold it while they read or change them, and the handlers run under it.
class SipEngine {
 public:
  explicit SipEngine(EngineContext context);
  ~SipEngine();
  SipEngine(const SipEngine&) = delete;
  SipEngine& operator=(const SipEngine&) = delete;

  // Set-up and shutdown.
  void StartSipStack();
  void StopSipStack();
  void FatalSipExit(std::string_view title, const stack::Status& status);
  void ApplyCodecText(std::string_view text);

  // Account.
  int AddSipAccount();
  void LoginSubmit(std::string_view name, std::string_view password, bool remember_password);
  void ReRegisterIfOffline();

  // The dial text, which the user-interface thread alone reads and changes.
  const std::string& DialText() const { return dial_.Text(); }
  void SetDialText(std::string_view text) { dial_.Set(text); }
  // A number the user picked (from the recent calls) begins the next number,
  // as a typed digit does.
  void PickNumber(std::string_view number);
  // False when the text already holds the longest number.
  bool AppendDigit(char digit) { return dial_.AppendDigit(digit); }
  // False when there was nothing to take away.
  bool Backspace() { return dial_.Backspace(); }
  void ClearDialText() { dial_.Clear(); }

  // Calls. MakeOrAnswerCall() is false when there was nothing to dial or answer.
  bool MakeOrAnswerCall();
  void HangUpLine();
  int CurrentCallSeconds();
  // Keeps the current call's history row up to date with its length.
  void KeepCallLength(int seconds);
  bool CurrentLineBusy();
  void StopProgressTone();
  void HoldLine();
  void ResumeLine();
  LineState CurrentLine();
  // Keeps the dial text as the line's number.
  void SaveDialNumber();

  // In-call features. PressDialKey() is true when the key went to the dial
  // text, false when it went to the call as DTMF or was dropped.
  bool PressDialKey(char key);
  void StopKeyTone();
  void ToggleRecording();

  void QueryBalance();

  // Levels.
  void SetMicrophoneLevel(int level);
  void SetSpeakerLevel(int level);
  stack::Bridge::Levels SoundLevels() const;

  // Settings dialog: the account record changed under the stack's lock, the
  // sound devices, the loop-back test and codec priorities of the running stack.
  void ChangeAccount(const std::function<void(AccountRow&)>& change);
  void RemoveStackAccount(int acc_id);
  std::vector<stack::SoundDeviceInfo> SoundDevices();
  stack::SoundManager::DevicePair CurrentSoundDevices() const;
  void SetSoundDevices(int capture, int playback);
  void SetSoundLoopback(bool on);
  bool SoundLoopback() const;
  void SetCodecPriority(std::string_view name, int priority);
  // Ids of the codecs calls offer, preferred first.
  std::vector<std::string> OfferedCodecs() const;

 private:
  enum class StartResult { kDone, kRestart, kStop };

  // The next number has begun (a digit typed or a number picked).
  void BeginNextNumber();

  // One round of start-up. The flags live across restarts: STUN switched
  // off, the sound-device restart spent, and the user's leave to run on a
  // port other than the stored one (asked once, not again after a restart).
  StartResult StartRound(bool& stun_off, int& restart_budget, bool& other_port_accepted,
                         const std::shared_ptr<stack::PulseSession>& sound_server);
  void ChooseSoundDevices(bool& restart, int& restart_budget);
  void DestroyStack();

  void OnRegState(stack::AccountId id);
  void OnIncomingCall(stack::AccountId account, stack::CallId call);
  // The stack refused an INVITE itself (no codec in common): a refused incoming call in the history.
  void OnIncomingCallRefused(const std::string& remote_uri);
  void OnCallState(stack::CallId call);
  void OnCallMediaState(stack::CallId call);
  void OnBalanceResponse(const stack::RequestResult& result);

  int FindLineOfCall(stack::CallId call) const;
  void SetLineIndicator(int line_number, LineIndicator kind);
  void ConnectRecorderToLine(int line);
  void DisconnectRecorderFromLine(int line);
  // Holds the stack's lock for a scope (nothing without a stack). Nested
  // use on one thread is fine, and the stack's handlers already hold it.
  stack::Endpoint::Lock LockStack();
  void LogError(std::string_view sender, std::string_view title, const stack::Status& status);

  EngineContext ctx_;
  std::unique_ptr<stack::Bridge> bridge_;
  std::unique_ptr<stack::SoundManager> sound_;
  std::unique_ptr<stack::Endpoint> endpoint_;
  CallLog call_log_;
  Tones tones_;
  CallSlots call_slots_;
  CallRecording recording_;
  Ringing ringing_;

  LineState line_;
  const int current_line_ = 0;
  DialDisplay dial_;
};

}  // namespace tellaro::sip
