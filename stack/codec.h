// An audio codec as the stack's RTP streams use it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace tellaro::stack {

struct CodecInfo {
  std::string id;                  // "PCMU/8000/1": encoding/clock/channels
  std::string encoding;            // SDP encoding name, "PCMU"
  std::uint32_t clock_rate = 8000; // PCM sample rate the codec works at
  std::uint32_t rtp_clock_rate = 8000;
  int payload_type = -1;           // static RTP payload type, -1 dynamic
  std::string fmtp;                // SDP format parameters, may be empty
};

// One direction-independent coding state, owned by one stream.
class CodecSession {
 public:
  virtual ~CodecSession() = default;
  // Encodes one 20 ms frame; returns the payload size, 0 on failure.
  virtual std::size_t Encode(std::span<const std::int16_t> pcm, std::span<std::uint8_t> payload) = 0;
  // Decodes one payload; returns the number of samples written.
  virtual std::size_t Decode(std::span<const std::uint8_t> payload, std::span<std::int16_t> pcm) = 0;
};

class Codec {
 public:
  virtual ~Codec() = default;
  virtual const CodecInfo& Info() const = 0;
  virtual std::unique_ptr<CodecSession> NewSession() const = 0;
};

}  // namespace tellaro::stack
