/*
 * Turns librem's G.711 µ-law and A-law conversions into codecs. G711Session is a single template
 * over an encode function and a decode function, each mapping one sample to one byte or back.
 * Decoded samples are also fed to a WaveformConcealer, so that Conceal can make up a lost frame
 * from what was heard. G711Codec holds the codec's description and builds a new session on every
 * NewSession call. MakePcmuCodec and MakePcmaCodec pair the two laws with payload types 0 and 8.
 */
#include "stack/g711_codec.h"

#include <rem_g711.h>

#include <cstdint>

#include "stack/waveform_concealer.h"

namespace tellaro::stack {

namespace {

template <std::uint8_t (*kEncode)(std::int16_t), std::int16_t (*kDecode)(std::uint8_t)>
class G711Session final : public CodecSession {
 public:
  std::size_t Encode(std::span<const std::int16_t> pcm, std::span<std::uint8_t> payload) override {
    // Converts only as many samples as both spans hold and returns that count. For example, 160
    // samples into a 100-byte payload yields 100.
    const std::size_t n = std::min(pcm.size(), payload.size());
    for (std::size_t i = 0; i < n; ++i) payload[i] = kEncode(pcm[i]);
    return n;
  }
  std::size_t Decode(std::span<const std::uint8_t> payload, std::span<std::int16_t> pcm) override {
    const std::size_t n = std::min(pcm.size(), payload.size());
    for (std::size_t i = 0; i < n; ++i) pcm[i] = kDecode(payload[i]);
    // Only the decoded part reaches the concealer, which keeps its history in step with what
    // actually plays.
    concealer_.Received(pcm.first(n));
    return n;
  }
  std::size_t Conceal(std::span<std::int16_t> pcm) override {
    // At most one 20 ms frame is made up per call, so a longer span gets only its first 160
    // samples.
    const std::size_t n = std::min<std::size_t>(pcm.size(), kFrameSamples);
    concealer_.Conceal(pcm.first(n));
    return n;
  }

 private:
  static constexpr std::size_t kFrameSamples = 160;  // 20 ms
  WaveformConcealer concealer_;
};

// librem negates negative samples in 16 bits: the most negative one, which
// a saturated mix produces, would stay negative and index before its tables.
std::int16_t Negatable(std::int16_t s) { return s == INT16_MIN ? static_cast<std::int16_t>(-INT16_MAX) : s; }

std::uint8_t Ulaw(std::int16_t s) { return g711_pcm2ulaw(Negatable(s)); }
std::int16_t UlawPcm(std::uint8_t u) { return g711_ulaw2pcm(u); }
std::uint8_t Alaw(std::int16_t s) { return g711_pcm2alaw(Negatable(s)); }
std::int16_t AlawPcm(std::uint8_t a) { return g711_alaw2pcm(a); }

template <typename Session>
class G711Codec final : public Codec {
 public:
  explicit G711Codec(CodecInfo info) : info_(std::move(info)) {}
  const CodecInfo& Info() const override { return info_; }
  // Each session owns its own concealer, so sessions made from one codec share no history.
  std::unique_ptr<CodecSession> NewSession() const override { return std::make_unique<Session>(); }

 private:
  CodecInfo info_;
};

}  // namespace

std::unique_ptr<Codec> MakePcmuCodec() {
  // The µ-law session pairs Ulaw with UlawPcm, so samples are encoded through Negatable while
  // received bytes decode directly.
  return std::make_unique<G711Codec<G711Session<&Ulaw, &UlawPcm>>>(CodecInfo{"PCMU", 0, 8000, 8000, ""});
}

std::unique_ptr<Codec> MakePcmaCodec() {
  return std::make_unique<G711Codec<G711Session<&Alaw, &AlawPcm>>>(CodecInfo{"PCMA", 8, 8000, 8000, ""});
}

}  // namespace tellaro::stack
