#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>

#include <spandsp/telephony.h>
#include <spandsp/g722.h>
// The encoder and decoder share their per-band ADPCM state's layout, which
// spandsp publishes among its private headers.
#include <spandsp/private/g722.h>

#include "stack/codecs/basic_codec.h"
#include "stack/codecs/library_codecs.h"
#include "stack/waveform_concealer.h"

namespace tellaro::stack {

namespace {

constexpr std::size_t kFrameSamples = 320;  // 20 ms

// 64 kbit/s G.722: 16 kHz audio, one byte per two samples. SDP keeps the
// historical 8000 clock rate for it. spandsp's G.722 has no concealment: a
// lost frame is replaced by repeating the last pitch period, and that
// substitute is fed to the decoder as codes, encoded from the decoder's own
// ADPCM state, so that the next frame decodes on from the substitute
// instead of from before the gap.
class G722Session final : public CodecSession {
 public:
  explicit G722Session(const CodecInfo&)
      : encoder_(g722_encode_init(nullptr, 64000, 0)),
        decoder_(g722_decode_init(nullptr, 64000, 0)),
        tracker_(g722_encode_init(nullptr, 64000, 0)) {}
  ~G722Session() override {
    g722_encode_free(encoder_);
    g722_decode_free(decoder_);
    g722_encode_free(tracker_);
  }
  G722Session(const G722Session&) = delete;
  G722Session& operator=(const G722Session&) = delete;

  std::size_t Encode(std::span<const std::int16_t> pcm, std::span<std::uint8_t> out) override {
    if (out.size() < pcm.size() / 2) return 0;
    const int n = g722_encode(encoder_, out.data(), pcm.data(), static_cast<int>(pcm.size()));
    return n > 0 ? static_cast<std::size_t>(n) : 0;
  }
  std::size_t Decode(std::span<const std::uint8_t> payload, std::span<std::int16_t> pcm) override {
    const std::size_t bytes = std::min(payload.size(), pcm.size() / 2);
    const int n = g722_decode(decoder_, pcm.data(), payload.data(), static_cast<int>(bytes));
    if (n <= 0) return 0;
    concealer_.Received(pcm.first(static_cast<std::size_t>(n)));
    return static_cast<std::size_t>(n);
  }
  std::size_t Conceal(std::span<std::int16_t> pcm) override {
    const std::size_t n = std::min(pcm.size(), kFrameSamples);
    concealer_.Conceal(pcm.first(n));
    g722_encode_init(tracker_, 64000, 0);
    std::copy(std::begin(decoder_->band), std::end(decoder_->band), std::begin(tracker_->band));
    const int bytes = g722_encode(tracker_, codes_.data(), pcm.data(), static_cast<int>(n));
    g722_decode(decoder_, scratch_.data(), codes_.data(), bytes);
    return n;
  }

 private:
  g722_encode_state_t* encoder_;
  g722_decode_state_t* decoder_;
  WaveformConcealer concealer_;
  g722_encode_state_t* tracker_;  // encodes substitutes from the decoder's state
  std::array<std::uint8_t, kFrameSamples / 2> codes_{};
  std::array<std::int16_t, kFrameSamples> scratch_{};
};

}  // namespace

std::unique_ptr<Codec> MakeG722Codec() {
  return std::make_unique<BasicCodec<G722Session>>(CodecInfo{"G722", 9, 8000, 16000, ""});
}

}  // namespace tellaro::stack
