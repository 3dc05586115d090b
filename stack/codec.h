#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace tellaro::stack {

// What SDP says about one audio codec.
struct CodecInfo {
  std::string encoding;        // SDP encoding name, e.g. "PCMU", "G729", "speex"
  std::uint8_t payload_type;   // static RTP payload type, or 96..127 for a dynamic one
  unsigned rtp_clock_rate;     // clock rate written in SDP and RTP time stamps
  unsigned sample_rate;        // PCM rate the codec consumes and produces
  std::string fmtp;            // a=fmtp parameters, empty when none

  // Identifier used for priorities, e.g. "PCMU/8000/1".
  std::string Id() const { return encoding + "/" + std::to_string(rtp_clock_rate) + "/1"; }
};

// One direction-pair of codec state for one stream; not shared between threads.
class CodecSession {
 public:
  virtual ~CodecSession() = default;
  // Encodes one 20 ms frame (sample_rate/50 samples); returns the payload size
  // written to `out`, 0 on failure.
  virtual std::size_t Encode(std::span<const std::int16_t> pcm, std::span<std::uint8_t> out) = 0;
  // Decodes one RTP payload into `pcm`; returns the number of samples
  // written, 0 when the payload gave no usable audio.
  virtual std::size_t Decode(std::span<const std::uint8_t> payload, std::span<std::int16_t> pcm) = 0;
  // Fills `pcm` (one 20 ms frame) in place of a payload that never came,
  // continuing what the decoder produced last, and keeps the decoder's state
  // such that the next Decode joins on; returns the number of samples written.
  virtual std::size_t Conceal(std::span<std::int16_t> pcm) = 0;
};

class Codec {
 public:
  virtual ~Codec() = default;
  virtual const CodecInfo& Info() const = 0;
  virtual std::unique_ptr<CodecSession> NewSession() const = 0;
};

}  // namespace tellaro::stack
