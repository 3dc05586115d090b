#include <algorithm>
#include <cstdint>

#include <spandsp/telephony.h>
#include <spandsp/g726.h>

#include "stack/codecs/basic_codec.h"
#include "stack/codecs/library_codecs.h"
#include "stack/waveform_concealer.h"

namespace tellaro::stack {

namespace {

constexpr std::uint8_t kPayloadType = 100;
constexpr std::size_t kFrameSamples = 160;  // 20 ms

// G.726 at 32 kbit/s: four bits per sample, packed as RFC 3551 says (first
// sample in the low bits of each byte). spandsp's G.726 has no concealment.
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
    concealer_.Received(pcm.first(static_cast<std::size_t>(n)));
    return static_cast<std::size_t>(n);
  }
  std::size_t Conceal(std::span<std::int16_t> pcm) override {
    const std::size_t n = std::min(pcm.size(), kFrameSamples);
    concealer_.Conceal(pcm.first(n));
    return n;
  }

 private:
  g726_state_t* encoder_;
  g726_state_t* decoder_;
  WaveformConcealer concealer_;
};

}  // namespace

std::unique_ptr<Codec> MakeG726Codec() {
  return std::make_unique<BasicCodec<G726Session>>(CodecInfo{"G726-32", kPayloadType, 8000, 8000, ""});
}

}  // namespace tellaro::stack
