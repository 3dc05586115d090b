/*
 * Checks that PCMU and PCMA sessions round-trip audio through Encode and Decode. It also checks
 * that the codec registry's priorities decide which codecs are enabled, in what order, and the
 * widest sample rate among them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "stack/codec_registry.h"
#include "stack/codecs/library_codecs.h"
#include "stack/g711_codec.h"

namespace tellaro::stack {
namespace {

TEST(G711, RoundTripKeepsASineWithinQuantisationError) {
  for (auto make : {&MakePcmuCodec, &MakePcmaCodec}) {
    const auto codec = make();
    auto session = codec->NewSession();
    std::vector<std::int16_t> pcm(160);
    for (std::size_t i = 0; i < pcm.size(); ++i)
      pcm[i] = static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 1000 * static_cast<double>(i) / 8000));
    std::vector<std::uint8_t> payload(160);
    ASSERT_EQ(session->Encode(pcm, payload), 160u);
    std::vector<std::int16_t> back(160);
    ASSERT_EQ(session->Decode(payload, back), 160u);
    for (std::size_t i = 0; i < pcm.size(); ++i) EXPECT_NEAR(back[i], pcm[i], 300) << codec->Info().Id();
  }
}

TEST(G711, FullScaleSamplesOfBothSignsComeBackAtFullScale) {
  for (auto make : {&MakePcmuCodec, &MakePcmaCodec}) {
    const auto codec = make();
    auto session = codec->NewSession();
    // INT16_MIN and INT16_MIN + 1 are one step apart at the bottom of the range, and both must
    // decode to the same value.
    const std::vector<std::int16_t> pcm = {INT16_MIN, INT16_MAX, INT16_MIN + 1, 0};
    std::vector<std::uint8_t> payload(pcm.size());
    ASSERT_EQ(session->Encode(pcm, payload), pcm.size());
    std::vector<std::int16_t> back(pcm.size());
    ASSERT_EQ(session->Decode(payload, back), pcm.size());
    EXPECT_LT(back[0], -30000) << codec->Info().Id();
    EXPECT_GT(back[1], 30000) << codec->Info().Id();
    EXPECT_EQ(back[0], back[2]) << codec->Info().Id();
  }
}

TEST(CodecRegistry, PrioritiesByCaseInsensitivePrefix) {
  CodecRegistry registry;
  registry.Register(MakePcmuCodec());
  registry.Register(MakePcmaCodec());
  // SetPriority returns how many registered codecs the prefix matched. After these calls PCMU has
  // 254 and PCMA has 200, so PCMU heads Enabled.
  EXPECT_EQ(registry.SetPriority("pcma", 255), 1);
  EXPECT_EQ(registry.SetPriority("PCM", 200), 2);
  EXPECT_EQ(registry.SetPriority("G729", 250), 0);
  EXPECT_EQ(registry.SetPriority("pcmu", 254), 1);
  auto enabled = registry.Enabled();
  ASSERT_EQ(enabled.size(), 2u);
  EXPECT_EQ(enabled[0]->Info().encoding, "PCMU");
  // Priority 0 drops a codec from Enabled, but the codec stays registered and its priority can
  // still be read by its full Id.
  EXPECT_EQ(registry.SetPriority("PCMA", 0), 1);
  enabled = registry.Enabled();
  ASSERT_EQ(enabled.size(), 1u);
  EXPECT_EQ(registry.Priority("PCMA/8000/1"), 0);
  EXPECT_EQ(registry.SetPriority("", 5), 0);
}

TEST(CodecRegistry, WidestSampleRateCountsOnlyEnabledCodecs) {
  CodecRegistry registry;
  registry.Register(MakePcmuCodec());
  registry.Register(MakeG722Codec());
  // G722 reports 16000 Hz, so disabling it leaves PCMU's 8000, and disabling both gives 0.
  EXPECT_EQ(registry.WidestSampleRate(), 16000u);
  registry.SetPriority("G722", 0);
  EXPECT_EQ(registry.WidestSampleRate(), 8000u);
  registry.SetPriority("PCMU", 0);
  EXPECT_EQ(registry.WidestSampleRate(), 0u);
}

}  // namespace
}  // namespace tellaro::stack
