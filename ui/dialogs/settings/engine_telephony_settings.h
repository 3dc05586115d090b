/*
 * Adapts the settings dialog's TelephonySettings interface to a running SipEngine. Each override
 * passes its arguments straight to the engine method of the same purpose and returns that method's
 * result, so every change the dialog makes acts on the live stack at once.
 */
#pragma once

#include "sip/sip_engine.h"
#include "ui/dialogs/settings/telephony_settings.h"

namespace tellaro::dialogs {

// The settings dialog's view of the telephony engine.
class EngineTelephonySettings final : public TelephonySettings {
 public:
  explicit EngineTelephonySettings(sip::SipEngine& engine) : engine_(engine) {}

  // Nothing is locked here: how the record is guarded while `change` runs is decided by the
  // engine's ChangeAccount.
  void ChangeAccount(const std::function<void(AccountRow&)>& change) override { engine_.ChangeAccount(change); }
  int AddAccount() override { return engine_.AddSipAccount(); }
  void RemoveAccount(int acc_id) override { engine_.RemoveStackAccount(acc_id); }
  std::vector<sip::SoundDeviceInfo> SoundDevices() override { return engine_.SoundDevices(); }
  sip::SoundDevicePair CurrentSoundDevices() override { return engine_.CurrentSoundDevices(); }
  void SetSoundDevices(int capture, int playback) override { engine_.SetSoundDevices(capture, playback); }
  void SetMicrophoneLevel(int level) override { engine_.SetMicrophoneLevel(level); }
  void SetSpeakerLevel(int level) override { engine_.SetSpeakerLevel(level); }
  sip::SoundLevels SoundLevels() override { return engine_.SoundLevels(); }
  void SetSoundLoopback(bool on) override { engine_.SetSoundLoopback(on); }
  void SetCodecPriority(std::string_view name, int priority) override { engine_.SetCodecPriority(name, priority); }
  void ApplyCodecText(std::string_view text) override { engine_.ApplyCodecText(text); }

 private:
  // A reference, so the engine must outlive this adapter, which the dialog holds through its
  // unique_ptr.
  sip::SipEngine& engine_;
};

}  // namespace tellaro::dialogs
