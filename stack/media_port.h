// A source and sink of 20 ms mono 16-bit audio frames at one clock rate.
#pragma once

#include <cstdint>
#include <span>

namespace tellaro::stack {

class MediaPort {
 public:
  static constexpr unsigned kFrameMs = 20;

  virtual ~MediaPort() = default;
  virtual std::uint32_t ClockRate() const = 0;
  std::size_t SamplesPerFrame() const { return ClockRate() * kFrameMs / 1000; }
  // Consumes one frame of SamplesPerFrame() samples.
  virtual void PutFrame(std::span<const std::int16_t> frame) = 0;
  // Fills one frame; returns false (and silence) when nothing was available.
  virtual bool GetFrame(std::span<std::int16_t> frame) = 0;
};

}  // namespace tellaro::stack
