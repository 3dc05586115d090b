/*
 * Runs GSM 06.10 full rate, one 160-sample frame to one 33-byte frame per call, with separate
 * libgsm states for sending and receiving. Every successfully decoded frame is passed to a
 * WaveformConcealer. When a frame is lost, Conceal asks that concealer to make up 160 samples from
 * the audio it has seen.
 */
#include <gsm.h>

#include <algorithm>
#include <array>

#include "stack/codecs/basic_codec.h"
#include "stack/codecs/library_codecs.h"
#include "stack/waveform_concealer.h"

namespace tellaro::stack {

namespace {

constexpr std::size_t kFrameSamples = 160;  // 20 ms
constexpr std::size_t kFrameBytes = 33;

// GSM 06.10 full rate. libgsm has no concealment of its own.
class GsmSession final : public CodecSession {
 public:
  explicit GsmSession(const CodecInfo&) : encoder_(gsm_create()), decoder_(gsm_create()) {}
  ~GsmSession() override {
    gsm_destroy(encoder_);
    gsm_destroy(decoder_);
  }
  GsmSession(const GsmSession&) = delete;
  GsmSession& operator=(const GsmSession&) = delete;

  std::size_t Encode(std::span<const std::int16_t> pcm, std::span<std::uint8_t> out) override {
    // Handles exactly one frame. Extra samples are ignored, and input that is too short returns 0
    // without touching the encoder.
    if (pcm.size() < kFrameSamples || out.size() < kFrameBytes) return 0;
    std::copy_n(pcm.begin(), kFrameSamples, frame_.begin());  // libgsm wants a mutable buffer
    gsm_encode(encoder_, frame_.data(), out.data());
    return kFrameBytes;
  }
  std::size_t Decode(std::span<const std::uint8_t> payload, std::span<std::int16_t> pcm) override {
    if (payload.size() < kFrameBytes || pcm.size() < kFrameSamples) return 0;
    // The payload is copied because gsm_decode takes a non-const pointer.
    std::array<gsm_byte, kFrameBytes> bytes;
    std::copy_n(payload.begin(), kFrameBytes, bytes.begin());
    // A nonzero result means libgsm rejected the frame; it is then not passed to the concealer.
    if (gsm_decode(decoder_, bytes.data(), pcm.data()) != 0) return 0;
    concealer_.Received(pcm.first(kFrameSamples));
    return kFrameSamples;
  }
  std::size_t Conceal(std::span<std::int16_t> pcm) override {
    // Makes one whole frame or nothing, even when pcm has room for more.
    if (pcm.size() < kFrameSamples) return 0;
    concealer_.Conceal(pcm.first(kFrameSamples));
    return kFrameSamples;
  }

 private:
  gsm encoder_;
  gsm decoder_;
  // Reused by every Encode call as libgsm's mutable input.
  std::array<gsm_signal, kFrameSamples> frame_{};
  WaveformConcealer concealer_;
};

}  // namespace

std::unique_ptr<Codec> MakeGsmCodec() {
  return std::make_unique<BasicCodec<GsmSession>>(CodecInfo{"GSM", 3, 8000, 8000, ""});
}

}  // namespace tellaro::stack
