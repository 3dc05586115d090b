#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "stack/media_port.h"

namespace tellaro::stack {

class Resampler;

// The conference bridge: numbered slots, each holding a MediaPort, and a
// connection matrix saying whose audio reaches whom. Slot 0 is reserved for
// the sound device (its capture is the slot's source, its playback the slot's
// sink); other ports get slots 1 and up.
//
// One call of Tick() is one 20 ms frame: every port is asked for a frame
// (GetFrame), resampled to the bridge rate and scaled by its receive gain;
// every port then gets the saturated sum of the sources connected to it,
// scaled by its transmit gain and resampled to its own rate (PutFrame). The
// sound device's clock calls Tick(); all other members may be called from any
// thread. Tick() takes a mutex that the other members hold only for a few
// assignments (buffers and resamplers are made before it is taken), so the
// audio thread never waits for allocation or I/O.
class Bridge {
 public:
  static constexpr int kMaxSlots = 32;
  static constexpr int kSoundSlot = 0;
  static constexpr float kMaxGain = 22.0f;

  explicit Bridge(unsigned clock_rate = 16000);
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  unsigned ClockRate() const { return clock_rate_; }

  // Adds a port in the lowest free slot (1 and up) and returns the slot, or -1
  // when all are taken. The bridge keeps the port alive until it is removed.
  int AddPort(std::shared_ptr<MediaPort> port);
  // Removes a slot and all its connections. Once this returns the bridge will
  // not touch the port again. Slot 0 cannot be removed. Returns false for a
  // slot that holds no port.
  bool RemovePort(int slot);
  // Puts the sound device's port into slot 0, replacing the previous one and
  // keeping slot 0's connections and gains; nullptr leaves slot 0 silent.
  void SetSoundPort(std::shared_ptr<MediaPort> port);

  // Lets `source`'s audio reach `sink`. Connecting a slot to itself is allowed
  // (slot 0 to slot 0 plays the microphone on the speaker). Both slots must
  // hold a port (slot 0 always counts as holding one).
  bool Connect(int source, int sink);
  bool Disconnect(int source, int sink);
  bool IsConnected(int source, int sink) const;

  // Gain applied to what the bridge receives from / transmits to a slot;
  // 1.0 is unity, values are clamped to 0..kMaxGain.
  bool SetRxGain(int slot, float gain);
  bool SetTxGain(int slot, float gain);

  struct Levels {
    std::uint8_t tx = 0;  // last frame sent to the slot's port
    std::uint8_t rx = 0;  // last frame received from the slot's port
  };
  // True while slot 0 has a connection (to or from any slot, itself
  // included): then something needs the sound device.
  bool SoundSlotInUse() const;
  // Called whenever slot 0 gains its first connection or loses its last one,
  // on the thread that changed them, with the bridge's lock held: it may only
  // take a lock of its own and note the change. nullptr: no more calls.
  void SetSoundSlotHandler(std::function<void()> handler);

  // Signal levels (0..255, see SignalLevel) of the slot's last frame in each
  // direction, after the gains. Returns zeros for an empty slot.
  Levels SignalLevels(int slot) const;

  // Mixes one 20 ms frame. Called by the clock's thread only.
  void Tick();

  // Number of frames mixed so far.
  std::uint64_t Ticks() const { return ticks_.load(std::memory_order_relaxed); }

 private:
  struct Slot;
  static std::unique_ptr<Slot> MakeSlot(std::shared_ptr<MediaPort> port, unsigned bridge_rate);
  bool ValidSlot(int slot) const { return slot >= 0 && slot < kMaxSlots; }
  bool Used(int slot) const;
  // Tells the handler when slot 0's use has changed; the lock is held.
  void NoteSoundSlotUse();

  const unsigned clock_rate_;
  mutable std::mutex mutex_;
  std::array<std::unique_ptr<Slot>, kMaxSlots> slots_;
  // connected_[source][sink]
  std::array<std::array<bool, kMaxSlots>, kMaxSlots> connected_{};
  std::array<std::atomic<float>, kMaxSlots> rx_gain_;
  std::array<std::atomic<float>, kMaxSlots> tx_gain_;
  std::array<std::atomic<std::uint8_t>, kMaxSlots> rx_level_;
  std::array<std::atomic<std::uint8_t>, kMaxSlots> tx_level_;
  std::vector<std::int32_t> mix_;
  std::function<void()> sound_slot_handler_;
  bool sound_slot_in_use_ = false;
  std::atomic<std::uint64_t> ticks_{0};
};

}  // namespace tellaro::stack
