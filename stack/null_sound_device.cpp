/*
 * Runs the frame handler on a real-time FrameClock with the same silent buffers every frame; the
 * loss handler is never used.
 */
#include "stack/null_sound_device.h"

#include <utility>

namespace tellaro::stack {

bool NullSoundDevice::Start(FrameHandler on_frame, LossHandler) {
  clock_.Start(
      [this, on_frame = std::move(on_frame)] {
        on_frame(capture_, playback_);
        return true;
      },
      true);
  return true;
}

}  // namespace tellaro::stack
