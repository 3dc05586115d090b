/*
 * Wraps libspeex as a codec at three sample rates. The rate picks both the mode and the dynamic
 * payload type. A session holds an encoder, a decoder and one SpeexBits buffer for each direction.
 * Frames are 20 ms long, rate/50 samples (160, 320 or 640). Encode packs one frame per call at
 * quality 8. Decode may unpack several frames from one payload. Conceal has the decoder make up
 * one frame from its own state.
 */
#include <speex/speex.h>

#include <algorithm>
#include <vector>

#include "stack/codecs/basic_codec.h"
#include "stack/codecs/library_codecs.h"

namespace tellaro::stack {

namespace {

const SpeexMode* ModeFor(unsigned rate) {
  // Same thresholds as PayloadTypeFor, so a mode and its payload type always go together. For
  // example, 24000 Hz gets wideband and anything below 16000 gets narrowband.
  if (rate >= 32000) return speex_lib_get_mode(SPEEX_MODEID_UWB);
  if (rate >= 16000) return speex_lib_get_mode(SPEEX_MODEID_WB);
  return speex_lib_get_mode(SPEEX_MODEID_NB);
}

std::uint8_t PayloadTypeFor(unsigned rate) {
  // Dynamic payload types 99, 98 and 97 for ultra-wide, wide and narrow band.
  if (rate >= 32000) return 99;
  if (rate >= 16000) return 98;
  return 97;
}

class SpeexSession final : public CodecSession {
 public:
  explicit SpeexSession(const CodecInfo& info)
      : encoder_(speex_encoder_init(ModeFor(info.sample_rate))),
        decoder_(speex_decoder_init(ModeFor(info.sample_rate))),
        frame_(info.sample_rate / 50, 0) {
    speex_bits_init(&encode_bits_);
    speex_bits_init(&decode_bits_);
    // Speex quality runs from 0 to 10; 8 is set once, for the whole session.
    int quality = 8;
    speex_encoder_ctl(encoder_, SPEEX_SET_QUALITY, &quality);
  }
  ~SpeexSession() override {
    speex_bits_destroy(&encode_bits_);
    speex_bits_destroy(&decode_bits_);
    speex_encoder_destroy(encoder_);
    speex_decoder_destroy(decoder_);
  }
  SpeexSession(const SpeexSession&) = delete;
  SpeexSession& operator=(const SpeexSession&) = delete;

  std::size_t Encode(std::span<const std::int16_t> pcm, std::span<std::uint8_t> out) override {
    if (pcm.size() < frame_.size()) return 0;
    std::copy_n(pcm.begin(), frame_.size(), frame_.begin());  // speex takes a mutable buffer
    // Clears the bits left by the previous call, so each packet carries only this frame.
    speex_bits_reset(&encode_bits_);
    speex_encode_int(encoder_, frame_.data(), &encode_bits_);
    // Checks the size before writing, so a buffer that is too small gives 0 rather than a cut-off
    // packet.
    if (static_cast<std::size_t>(speex_bits_nbytes(&encode_bits_)) > out.size()) return 0;
    const int n = speex_bits_write(&encode_bits_, reinterpret_cast<char*>(out.data()), static_cast<int>(out.size()));
    return n > 0 ? static_cast<std::size_t>(n) : 0;
  }
  std::size_t Decode(std::span<const std::uint8_t> payload, std::span<std::int16_t> pcm) override {
    if (payload.empty()) return 0;
    // speex_bits_read_from does not change the buffer; it is just not declared const.
    speex_bits_read_from(&decode_bits_, reinterpret_cast<char*>(const_cast<std::uint8_t*>(payload.data())),
                         static_cast<int>(payload.size()));
    std::size_t samples = 0;
    // Decodes whole frames while pcm has room for another one.
    while (samples + frame_.size() <= pcm.size()) {
      // A nonzero result (end of stream or a bad frame) stops decoding. The samples already
      // decoded are kept.
      if (speex_decode_int(decoder_, &decode_bits_, pcm.data() + samples) != 0) break;
      samples += frame_.size();
      // Fewer than 5 bits left are taken as padding after the last frame, not as another frame.
      if (speex_bits_remaining(&decode_bits_) < 5) break;
    }
    return samples;
  }
  // Speex decodes a missing frame from its own state when given no bits.
  std::size_t Conceal(std::span<std::int16_t> pcm) override {
    // Makes one frame or nothing, however large pcm is.
    if (pcm.size() < frame_.size()) return 0;
    speex_decode_int(decoder_, nullptr, pcm.data());
    return frame_.size();
  }

 private:
  void* encoder_;
  void* decoder_;
  SpeexBits encode_bits_;
  SpeexBits decode_bits_;
  std::vector<spx_int16_t> frame_;
};

}  // namespace

std::unique_ptr<Codec> MakeSpeexCodec(unsigned sample_rate) {
  return std::make_unique<BasicCodec<SpeexSession>>(
      CodecInfo{"speex", PayloadTypeFor(sample_rate), sample_rate, sample_rate, ""});
}

}  // namespace tellaro::stack
