#pragma once

#include <memory>

#include "stack/bridge.h"
#include "stack/tone_generator.h"

namespace tellaro::sip {

// The tones the phone plays itself to the sound device: the progress tone
// of the line (ringing, busy) and the tone of a pressed dial key, each in a
// slot of the bridge while it plays. The caller holds the stack's lock.
class Tones {
 public:
  static constexpr int kKeyToneMs = 100;

  // `bridge` is the engine's bridge, if any.
  explicit Tones(const std::unique_ptr<stack::Bridge>& bridge);

  // Replaces the progress tone with `tone`, repeated until stopped.
  void PlayProgress(const stack::Tone& tone);
  void StopProgress();
  // Replaces the key tone with `key`'s; false when it could not be played.
  bool PlayKey(char key);
  void StopKey();
  // The bridge is going away, and its slots with it.
  void Forget();

 private:
  struct Playing {
    std::shared_ptr<stack::ToneGenerator> generator;
    int slot = -1;
  };

  bool Start(Playing& playing, std::shared_ptr<stack::ToneGenerator> generator);
  void Stop(Playing& playing);

  const std::unique_ptr<stack::Bridge>& bridge_;
  Playing progress_;
  Playing key_;
};

}  // namespace tellaro::sip
