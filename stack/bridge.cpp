/*
 * Each slot pairs a port with its resamplers and with buffers sized for 20 ms at each rate, built
 * by MakeSlot before the mutex is taken. Tick first pulls each port's frame, resamples it and
 * scales it into the slot's rx buffer. For each sink it then sums the rx buffers of the connected
 * sources in a 32-bit accumulator, applies the sink's gain with saturation and passes the result
 * to the port. Gains and levels are atomics, so SignalLevels reads them without the lock. Every
 * change to the connections goes through NoteSoundSlotUse, which reports slot 0 gaining its first
 * connection or losing its last.
 */
#include "stack/bridge.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "stack/resampler.h"
#include "stack/signal_level.h"

namespace tellaro::stack {

namespace {

std::int16_t Saturate(float v) {
  return static_cast<std::int16_t>(std::lround(std::clamp(v, -32768.0f, 32767.0f)));
}

float ClampGain(float gain) {
  // Zero and negative gains mute the slot; anything above kMaxGain is capped to it.
  if (!(gain > 0.0f)) return 0.0f;  // also catches NaN
  return std::min(gain, Bridge::kMaxGain);
}

}  // namespace

struct Bridge::Slot {
  std::shared_ptr<MediaPort> port;
  std::unique_ptr<Resampler> to_bridge;
  std::unique_ptr<Resampler> to_port;
  std::vector<std::int16_t> port_frame;  // at the port's rate
  std::vector<std::int16_t> rx;          // at the bridge rate, after the rx gain
  std::vector<std::int16_t> tx;          // at the bridge rate, after the tx gain
  bool has_rx = false;
};

std::unique_ptr<Bridge::Slot> Bridge::MakeSlot(std::shared_ptr<MediaPort> port, unsigned bridge_rate) {
  auto slot = std::make_unique<Slot>();
  // A null port, which leaves slot 0 silent, gets buffers at the bridge rate and no resamplers.
  const unsigned port_rate = port ? port->ClockRate() : bridge_rate;
  if (port_rate != bridge_rate) {
    slot->to_bridge = std::make_unique<Resampler>(port_rate, bridge_rate);
    slot->to_port = std::make_unique<Resampler>(bridge_rate, port_rate);
  }
  slot->port = std::move(port);
  // rate / 50 samples is one 20 ms frame: 320 at 16000 Hz, 160 at 8000 Hz.
  slot->port_frame.assign(port_rate / 50, 0);
  slot->rx.assign(bridge_rate / 50, 0);
  slot->tx.assign(bridge_rate / 50, 0);
  return slot;
}

Bridge::Bridge(unsigned clock_rate) : clock_rate_(clock_rate), mix_(clock_rate / 50) {
  for (int i = 0; i < kMaxSlots; ++i) {
    rx_gain_[i].store(1.0f);
    tx_gain_[i].store(1.0f);
    rx_level_[i].store(0);
    tx_level_[i].store(0);
  }
  slots_[kSoundSlot] = MakeSlot(nullptr, clock_rate_);
}

Bridge::~Bridge() = default;

bool Bridge::Used(int slot) const { return ValidSlot(slot) && slots_[slot] != nullptr; }

int Bridge::AddPort(std::shared_ptr<MediaPort> port) {
  if (!port) return -1;
  // The slot is built before locking so that Tick never waits on allocation; when no slot is free
  // it is discarded on return.
  auto made = MakeSlot(std::move(port), clock_rate_);
  std::lock_guard lock(mutex_);
  // The search starts at 1 because slot 0 belongs to the sound device; gains and levels are reset
  // so a reused slot inherits nothing from its last port.
  for (int i = 1; i < kMaxSlots; ++i) {
    if (slots_[i]) continue;
    rx_gain_[i].store(1.0f);
    tx_gain_[i].store(1.0f);
    rx_level_[i].store(0);
    tx_level_[i].store(0);
    slots_[i] = std::move(made);
    return i;
  }
  return -1;
}

bool Bridge::RemovePort(int slot) {
  std::unique_ptr<Slot> removed;  // destroyed after the lock is released
  {
    std::lock_guard lock(mutex_);
    if (slot == kSoundSlot || !Used(slot)) return false;
    removed = std::move(slots_[slot]);
    // Clearing both the row and the column drops every connection to and from the slot, a
    // self-connection included.
    for (int i = 0; i < kMaxSlots; ++i) {
      connected_[slot][i] = false;
      connected_[i][slot] = false;
    }
    NoteSoundSlotUse();
  }
  return true;
}

void Bridge::SetSoundPort(std::shared_ptr<MediaPort> port) {
  auto made = MakeSlot(std::move(port), clock_rate_);
  {
    std::lock_guard lock(mutex_);
    // Only the slot object is swapped: connected_ and the gains are indexed by slot number, so
    // they carry over to the new port.
    std::swap(slots_[kSoundSlot], made);
    rx_level_[kSoundSlot].store(0);
    tx_level_[kSoundSlot].store(0);
  }
  // `made` now holds the previous slot and is freed here, outside the lock.
}

bool Bridge::Connect(int source, int sink) {
  std::lock_guard lock(mutex_);
  if (!Used(source) || !Used(sink)) return false;
  connected_[source][sink] = true;
  NoteSoundSlotUse();
  return true;
}

bool Bridge::Disconnect(int source, int sink) {
  std::lock_guard lock(mutex_);
  if (!Used(source) || !Used(sink)) return false;
  connected_[source][sink] = false;
  NoteSoundSlotUse();
  return true;
}

bool Bridge::SoundSlotInUse() const {
  std::lock_guard lock(mutex_);
  return sound_slot_in_use_;
}

void Bridge::SetSoundSlotHandler(std::function<void()> handler) {
  std::lock_guard lock(mutex_);
  sound_slot_handler_ = std::move(handler);
}

void Bridge::NoteSoundSlotUse() {
  bool in_use = false;
  // Scans slot 0's row and column, so a connection from slot 0 to itself counts as use too.
  for (int i = 0; i < kMaxSlots; ++i) in_use = in_use || connected_[kSoundSlot][i] || connected_[i][kSoundSlot];
  if (in_use == sound_slot_in_use_) return;
  sound_slot_in_use_ = in_use;
  if (sound_slot_handler_) sound_slot_handler_();
}

bool Bridge::IsConnected(int source, int sink) const {
  std::lock_guard lock(mutex_);
  return Used(source) && Used(sink) && connected_[source][sink];
}

bool Bridge::SetRxGain(int slot, float gain) {
  std::lock_guard lock(mutex_);
  if (!Used(slot)) return false;
  rx_gain_[slot].store(ClampGain(gain));
  return true;
}

bool Bridge::SetTxGain(int slot, float gain) {
  std::lock_guard lock(mutex_);
  if (!Used(slot)) return false;
  tx_gain_[slot].store(ClampGain(gain));
  return true;
}

Bridge::Levels Bridge::SignalLevels(int slot) const {
  if (!ValidSlot(slot)) return {};
  // Read without the lock, so tx and rx may come from different ticks.
  return {tx_level_[slot].load(std::memory_order_relaxed), rx_level_[slot].load(std::memory_order_relaxed)};
}

void Bridge::Tick() {
  std::lock_guard lock(mutex_);

  for (int i = 0; i < kMaxSlots; ++i) {
    Slot* s = slots_[i].get();
    if (s == nullptr) continue;
    // A port with no frame contributes nothing this tick, and its rx level reads 0.
    s->has_rx = s->port && s->port->GetFrame(s->port_frame);
    if (!s->has_rx) {
      rx_level_[i].store(0, std::memory_order_relaxed);
      continue;
    }
    if (s->to_bridge) {
      s->to_bridge->Process(s->port_frame, s->rx);
    } else {
      std::copy(s->port_frame.begin(), s->port_frame.end(), s->rx.begin());
    }
    const float gain = rx_gain_[i].load(std::memory_order_relaxed);
    // Unity gain skips the per-sample multiply.
    if (gain != 1.0f) {
      for (auto& v : s->rx) v = Saturate(static_cast<float>(v) * gain);
    }
    rx_level_[i].store(SignalLevel(s->rx), std::memory_order_relaxed);
  }

  for (int sink = 0; sink < kMaxSlots; ++sink) {
    Slot* d = slots_[sink].get();
    if (d == nullptr || !d->port) continue;
    // mix_ holds 32-bit sums, so even 32 sources at full 16-bit scale cannot overflow before
    // saturation.
    std::fill(mix_.begin(), mix_.end(), 0);
    for (int source = 0; source < kMaxSlots; ++source) {
      const Slot* s = slots_[source].get();
      // Self-connections are included, which is how slot 0 to slot 0 loops capture back to
      // playback.
      if (s == nullptr || !s->has_rx || !connected_[source][sink]) continue;
      for (std::size_t n = 0; n < mix_.size(); ++n) mix_[n] += s->rx[n];
    }
    const float gain = tx_gain_[sink].load(std::memory_order_relaxed);
    // Saturation happens once, after the sum and the gain: two sources at 30000 mix to 60000 and
    // are clipped to 32767 instead of wrapping.
    for (std::size_t n = 0; n < mix_.size(); ++n) d->tx[n] = Saturate(static_cast<float>(mix_[n]) * gain);
    tx_level_[sink].store(SignalLevel(d->tx), std::memory_order_relaxed);
    if (d->to_port) {
      d->to_port->Process(d->tx, d->port_frame);
      d->port->PutFrame(d->port_frame);
    } else {
      d->port->PutFrame(d->tx);
    }
  }

  ticks_.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace tellaro::stack
