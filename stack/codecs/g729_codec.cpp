/*
 * Wraps bcg729 as a G.729 codec session that turns 80-sample (10 ms) frames into 10-byte frames
 * and back, and covers lost audio with the decoder's own erasure handling. Each session owns one
 * encoder channel and one decoder channel, opened in the constructor and closed in the destructor.
 * Decode walks a payload frame by frame and also accepts a trailing 2-byte comfort-noise frame.
 * MakeG729Codec offers it as static payload type 18 at 8 kHz, with "annexb=no" in its format
 * parameters.
 */
#include <cstdint>

// The bcg729 headers do not declare C linkage themselves.
extern "C" {
#include <bcg729/decoder.h>
#include <bcg729/encoder.h>
}

#include "stack/codecs/basic_codec.h"
#include "stack/codecs/library_codecs.h"

namespace tellaro::stack {

namespace {

constexpr std::size_t kFrameSamples = 80;  // 10 ms
constexpr std::size_t kFrameBytes = 10;
constexpr std::size_t kSidBytes = 2;       // annex B comfort noise, if a peer sends it
constexpr std::size_t kConcealSamples = 160;  // 20 ms

class G729Session final : public CodecSession {
 public:
  explicit G729Session(const CodecInfo&)
      : encoder_(initBcg729EncoderChannel(0)), decoder_(initBcg729DecoderChannel()) {}
  ~G729Session() override {
    closeBcg729EncoderChannel(encoder_);
    closeBcg729DecoderChannel(decoder_);
  }
  G729Session(const G729Session&) = delete;
  G729Session& operator=(const G729Session&) = delete;

  std::size_t Encode(std::span<const std::int16_t> pcm, std::span<std::uint8_t> out) override {
    const std::size_t frames = pcm.size() / kFrameSamples;
    // Too small an output buffer returns 0 before any frame is encoded, so the encoder state stays
    // as it was. Samples past the last whole frame are dropped: 170 samples give 2 frames, and the
    // last 10 samples are ignored.
    if (out.size() < frames * kFrameBytes) return 0;
    std::size_t written = 0;
    for (std::size_t f = 0; f < frames; ++f) {
      std::uint8_t length = 0;
      bcg729Encoder(encoder_, pcm.data() + f * kFrameSamples, out.data() + written, &length);
      // Advances by the length the encoder reports for each frame, not by kFrameBytes.
      written += length;
    }
    return written;
  }
  std::size_t Decode(std::span<const std::uint8_t> payload, std::span<std::int16_t> pcm) override {
    std::size_t pos = 0;
    std::size_t samples = 0;
    // Decodes only while pcm has room for another 80 samples. A 20-byte payload into 160 samples
    // gives 2 frames, 160 samples.
    while (samples + kFrameSamples <= pcm.size()) {
      const std::size_t left = payload.size() - pos;
      if (left >= kFrameBytes) {
        bcg729Decoder(decoder_, payload.data() + pos, kFrameBytes, 0, 0, 0, pcm.data() + samples);
        pos += kFrameBytes;
      } else if (left == kSidBytes) {
        bcg729Decoder(decoder_, payload.data() + pos, kSidBytes, 0, 1, 0, pcm.data() + samples);
        pos += kSidBytes;
      } else {
        break;
      }
      samples += kFrameSamples;
    }
    return samples;
  }
  // The decoder's own concealment of an erased frame (G.729 section 4.4):
  // the last frame's parameters again, its gains decaying.
  std::size_t Conceal(std::span<std::int16_t> pcm) override {
    // A frame-sized buffer the call needs; the erasure flag passed with it marks the frame as
    // lost.
    const std::uint8_t none[kFrameBytes] = {};
    std::size_t samples = 0;
    // Makes at most 160 samples (two 10 ms frames) per call, in whole frames only: pcm of 240
    // gives 160, 100 gives 80, and 50 gives 0.
    for (; samples + kFrameSamples <= pcm.size() && samples < kConcealSamples; samples += kFrameSamples)
      bcg729Decoder(decoder_, none, kFrameBytes, 1, 0, 0, pcm.data() + samples);
    return samples;
  }

 private:
  bcg729EncoderChannelContextStruct* encoder_;
  bcg729DecoderChannelContextStruct* decoder_;
};

}  // namespace

std::unique_ptr<Codec> MakeG729Codec() {
  return std::make_unique<BasicCodec<G729Session>>(CodecInfo{"G729", 18, 8000, 8000, "annexb=no"});
}

}  // namespace tellaro::stack
