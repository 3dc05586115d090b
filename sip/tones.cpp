/*
 * Each tone plays through its own generator in its own bridge slot; starting a tone first stops
 * the one of the same kind, so at most one progress tone and one key tone play.
 */
#include "sip/tones.h"

#include <span>
#include <string>

namespace tellaro::sip {
// Holds a reference to the engine's owning pointer, so it sees the bridge as the engine creates
// and resets it.
Tones::Tones(const std::unique_ptr<stack::Bridge>& bridge) : bridge_(bridge) {}

void Tones::PlayProgress(const stack::Tone& tone) {
  StopProgress();
  // With no bridge, the old tone is still stopped but nothing new plays.
  if (!bridge_) return;
  auto generator = std::make_shared<stack::ToneGenerator>();
  generator->Play(std::span(&tone, 1), true);
  Start(progress_, std::move(generator));
}

void Tones::StopProgress() { Stop(progress_); }

bool Tones::PlayKey(char key) {
  StopKey();
  if (!bridge_) return false;
  auto generator = std::make_shared<stack::ToneGenerator>();
  generator->PlayDigits(std::string(1, key), kKeyToneMs, kKeyToneMs, 0);
  return Start(key_, std::move(generator));
}

void Tones::StopKey() { Stop(key_); }

void Tones::Forget() {
  progress_ = Playing{};
  key_ = Playing{};
}

bool Tones::Start(Playing& playing, std::shared_ptr<stack::ToneGenerator> generator) {
  const int slot = bridge_->AddPort(generator);
  // When the bridge has no free slot, the generator is released here and nothing is recorded.
  if (slot < 0) return false;
  bridge_->Connect(slot, stack::Bridge::kSoundSlot);
  playing.generator = std::move(generator);
  playing.slot = slot;
  return true;
}

void Tones::Stop(Playing& playing) {
  if (!playing.generator) return;
  // Without a bridge there is no slot to disconnect, but the generator is still stopped and the
  // record cleared.
  if (bridge_) {
    bridge_->Disconnect(playing.slot, stack::Bridge::kSoundSlot);
    bridge_->RemovePort(playing.slot);
  }
  playing.generator->Stop();
  playing = Playing{};
}

}  // namespace tellaro::sip
