#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "store/account_row.h"
#include "sip/sound_choice.h"

namespace tellaro::dialogs {

// What the settings dialog changes on the running telephony engine, which
// implements it (EngineTelephonySettings); every change acts at once.
class TelephonySettings {
 public:
  virtual ~TelephonySettings() = default;

  // Runs `change` on the account record so that the registration handler
  // never sees it half changed; AddAccount and RemoveAccount may be called
  // from inside.
  virtual void ChangeAccount(const std::function<void(AccountRow&)>& change) = 0;
  // Adds the account record to the stack, which starts registering it;
  // returns its stack id or -1.
  virtual int AddAccount() = 0;
  virtual void RemoveAccount(int acc_id) = 0;

  // Sound devices in index order (at most 20) and the ones in use
  // (see SoundDevicePair).
  virtual std::vector<sip::SoundDeviceInfo> SoundDevices() = 0;
  virtual sip::SoundDevicePair CurrentSoundDevices() = 0;
  // -1 for a side without choice: the system's default.
  virtual void SetSoundDevices(int capture, int playback) = 0;
  // Slider levels 1..100 of the sound device's two directions.
  virtual void SetMicrophoneLevel(int level) = 0;
  virtual void SetSpeakerLevel(int level) = 0;
  virtual sip::SoundLevels SoundLevels() = 0;
  // The microphone heard on the speaker.
  virtual void SetSoundLoopback(bool on) = 0;

  virtual void SetCodecPriority(std::string_view name, int priority) = 0;
  // A codec order such as "G729|PCMA|PCMU"; new calls use it at once.
  virtual void ApplyCodecText(std::string_view text) = 0;
};

}  // namespace tellaro::dialogs
