// What the settings dialog changes on the running stack.
#include "sip/sip_engine.h"

namespace tellaro::sip {
namespace {

// Device lists longer than this are cut to their first entries.
constexpr std::size_t kMaxSoundDevices = 20;

}  // namespace

// The change runs under the stack's lock, so the stack's handlers never see the account half
// changed.
void SipEngine::ChangeAccount(const std::function<void(AccountRow&)>& change) {
  auto lock = LockStack();
  change(ctx_.account);
}

// -1 stands for no account in the stack, so there is nothing to delete.
void SipEngine::RemoveStackAccount(int acc_id) {
  auto lock = LockStack();
  if (endpoint_ && acc_id != -1) endpoint_->DeleteAccount(acc_id);
}

std::vector<stack::SoundDeviceInfo> SipEngine::SoundDevices() {
  if (!sound_) return {};
  auto devices = sound_->Devices();
  if (devices.size() > kMaxSoundDevices) devices.resize(kMaxSoundDevices);
  return devices;
}

// Without a sound manager, this returns a default-built pair.
stack::SoundManager::DevicePair SipEngine::CurrentSoundDevices() const {
  return sound_ ? sound_->CurrentDevices() : stack::SoundManager::DevicePair{};
}

void SipEngine::SetSoundDevices(int capture, int playback) {
  if (sound_) sound_->SetDevices(capture, playback);
}

void SipEngine::SetSoundLoopback(bool on) {
  if (!bridge_) return;
  if (on) {
    // Linking the sound slot to itself sends captured sound straight back to playback, which is
    // the loop-back test.
    bridge_->Connect(stack::Bridge::kSoundSlot, stack::Bridge::kSoundSlot);
  } else {
    bridge_->Disconnect(stack::Bridge::kSoundSlot, stack::Bridge::kSoundSlot);
  }
}

bool SipEngine::SoundLoopback() const {
  return bridge_ && bridge_->IsConnected(stack::Bridge::kSoundSlot, stack::Bridge::kSoundSlot);
}

void SipEngine::SetCodecPriority(std::string_view name, int priority) {
  if (endpoint_) endpoint_->codecs().SetPriority(name, priority);
}

std::vector<std::string> SipEngine::OfferedCodecs() const {
  std::vector<std::string> ids;
  if (!endpoint_) return ids;
  // The ids keep the order Enabled() gives, which the header calls preferred first.
  for (const auto& codec : endpoint_->codecs().Enabled()) ids.push_back(codec->Info().Id());
  return ids;
}

}  // namespace tellaro::sip
