#include "stack/waveform_concealer.h"

#include <cstdint>

// spandsp's headers build on the fixed-width integers and on its telephony.h.
// clang-format off
#include <spandsp/telephony.h>
#include <spandsp/plc.h>
// clang-format on

namespace tellaro::stack {

struct WaveformConcealer::State {
  plc_state_t plc;
};

WaveformConcealer::WaveformConcealer() : state_(std::make_unique<State>()) { plc_init(&state_->plc); }

WaveformConcealer::~WaveformConcealer() = default;

void WaveformConcealer::Received(std::span<std::int16_t> pcm) {
  if (!pcm.empty()) plc_rx(&state_->plc, pcm.data(), static_cast<int>(pcm.size()));
}

void WaveformConcealer::Conceal(std::span<std::int16_t> pcm) {
  if (!pcm.empty()) plc_fillin(&state_->plc, pcm.data(), static_cast<int>(pcm.size()));
}

}  // namespace tellaro::stack
