#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include <spandsp/telephony.h>
#include <spandsp/g726.h>

#include "stack/codecs/basic_codec.h"
#include "stack/codecs/library_codecs.h"
#include "stack/waveform_concealer.h"

namespace tellaro::stack {

namespace {

constexpr std::uint8_t kPayloadType = 100;
constexpr std::size_t kFrameSamples = 160;  // 20 ms
// Frames after a loss in which a swing to twice the last good peak (or to
// twice a moderate level) counts as the decoder mistracking.
constexpr int kMistrackFrames = 3;
constexpr int kMistrackFactor = 2;
constexpr int kMistrackFloor = 4000;

int Peak(std::span<const std::int16_t> pcm) {
  int peak = 0;
  for (std::int16_t s : pcm) peak = std::max(peak, std::abs(static_cast<int>(s)));
  return peak;
}

// G.726 at 32 kbit/s: four bits per sample, packed as RFC 3551 says (first
// sample in the low bits of each byte). spandsp's G.726 has no concealment:
// a lost frame is replaced by repeating the last pitch period, and that
// substitute is encoded on the decoder's own state (the encoder and decoder
// of ADPCM adapt alike), so that the decoder follows the substitute. Still
// its state no longer matches the sender's encoder, and the first frames
// after a loss may swing far beyond the voice before the two agree again:
// such a frame counts as not decoded (the receive path conceals it), its
// codes still taken into the decoder's state.
class G726Session final : public CodecSession {
 public:
  explicit G726Session(const CodecInfo&)
      : encoder_(g726_init(nullptr, 32000, G726_ENCODING_LINEAR, G726_PACKING_RIGHT)),
        decoder_(g726_init(nullptr, 32000, G726_ENCODING_LINEAR, G726_PACKING_RIGHT)) {}
  ~G726Session() override {
    g726_free(encoder_);
    g726_free(decoder_);
  }
  G726Session(const G726Session&) = delete;
  G726Session& operator=(const G726Session&) = delete;

  std::size_t Encode(std::span<const std::int16_t> pcm, std::span<std::uint8_t> out) override {
    if (out.size() < pcm.size() / 2) return 0;
    const int n = g726_encode(encoder_, out.data(), pcm.data(), static_cast<int>(pcm.size()));
    return n > 0 ? static_cast<std::size_t>(n) : 0;
  }
  std::size_t Decode(std::span<const std::uint8_t> payload, std::span<std::int16_t> pcm) override {
    const std::size_t bytes = std::min(payload.size(), pcm.size() / 2);
    const int n = g726_decode(decoder_, pcm.data(), payload.data(), static_cast<int>(bytes));
    if (n <= 0) return 0;
    const auto decoded = pcm.first(static_cast<std::size_t>(n));
    const int peak = Peak(decoded);
    if (after_loss_ > 0) {
      --after_loss_;
      if (peak > kMistrackFactor * std::max(last_peak_, kMistrackFloor)) {
        mistracked_ = true;
        return 0;
      }
    }
    last_peak_ = peak;
    concealer_.Received(decoded);
    return decoded.size();
  }
  std::size_t Conceal(std::span<std::int16_t> pcm) override {
    const std::size_t n = std::min(pcm.size(), kFrameSamples);
    concealer_.Conceal(pcm.first(n));
    g726_encode(decoder_, codes_.data(), pcm.data(), static_cast<int>(n));
    // Standing in for a frame rejected above is no new loss.
    if (!std::exchange(mistracked_, false)) after_loss_ = kMistrackFrames;
    return n;
  }

 private:
  g726_state_t* encoder_;
  g726_state_t* decoder_;
  WaveformConcealer concealer_;
  int after_loss_ = 0;
  int last_peak_ = 0;
  bool mistracked_ = false;
  std::array<std::uint8_t, kFrameSamples / 2> codes_{};
};

}  // namespace

std::unique_ptr<Codec> MakeG726Codec() {
  return std::make_unique<BasicCodec<G726Session>>(CodecInfo{"G726-32", kPayloadType, 8000, 8000, ""});
}

}  // namespace tellaro::stack
