#pragma once

#include <cstdint>
#include <span>

namespace tellaro::stack {

// Something that takes part in the conference bridge: the sound device, a
// call's audio stream, a tone generator, a recorder. The bridge clock calls
// both functions once per 20 ms frame from its own thread, so neither may
// block, allocate or take a lock that a slow thread can hold for long.
class MediaPort {
 public:
  virtual ~MediaPort() = default;

  // Samples per second of the frames this port exchanges (8000, 16000, ...).
  virtual unsigned ClockRate() const = 0;

  // The bridge hands the port what it should play or send (mono 16-bit PCM,
  // ClockRate()/50 samples).
  virtual void PutFrame(std::span<const std::int16_t> frame) = 0;

  // The port hands the bridge what it captured or received; returns false when
  // it has nothing this tick, which the bridge treats as silence.
  virtual bool GetFrame(std::span<std::int16_t> frame) = 0;
};

}  // namespace tellaro::stack
