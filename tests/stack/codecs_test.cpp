/*
 * Checks every codec from MakeLibraryCodecs against a table of expected payload type, sample rate
 * and 20 ms payload size. Parameterised tests look each codec up by its Id and run a one-second
 * tone through a fresh session, frame by frame, then measure the result. They also feed the
 * session malformed payloads and a one-byte output buffer.
 */
#include "stack/codecs/library_codecs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tests/stack/audio_probe.h"

namespace tellaro::stack {
namespace {

struct Expected {
  std::uint8_t payload_type;
  unsigned sample_rate;
  std::size_t payload_bytes;  // per 20 ms frame; 0 = variable
};

const std::map<std::string, Expected>& Table() {
  // G722 keeps 8000 in its Id yet samples at 16000. Fixed sizes follow from bit rate times 20 ms:
  // G726-32 gives 32000 × 0.02 / 8 = 80 bytes.
  static const std::map<std::string, Expected> table = {
      {"G722/8000/1", {9, 16000, 160}},    {"G726-32/8000/1", {100, 8000, 80}},
      {"G729/8000/1", {18, 8000, 20}},     {"GSM/8000/1", {3, 8000, 33}},
      {"speex/8000/1", {97, 8000, 0}},     {"speex/16000/1", {98, 16000, 0}},
      {"speex/32000/1", {99, 32000, 0}},
  };
  return table;
}

TEST(LibraryCodecs, OffersEveryCodecOnceWithItsSdpDescription) {
  const auto codecs = MakeLibraryCodecs();
  std::vector<std::string> ids;
  for (const auto& codec : codecs) {
    const CodecInfo& info = codec->Info();
    ids.push_back(info.Id());
    const auto it = Table().find(info.Id());
    ASSERT_NE(it, Table().end()) << info.Id();
    EXPECT_EQ(info.payload_type, it->second.payload_type) << info.Id();
    EXPECT_EQ(info.sample_rate, it->second.sample_rate) << info.Id();
  }
  // Sorting and then adjacent_find catch a repeated Id. Every Id was found in the table and none
  // repeats, so equal sizes mean every table entry is offered.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
  EXPECT_EQ(ids.size(), Table().size());
}

class CodecRoundTrip : public ::testing::TestWithParam<std::string> {};

TEST_P(CodecRoundTrip, ToneComesBackAtItsFrequency) {
  const auto codecs = MakeLibraryCodecs();
  const auto found = std::find_if(codecs.begin(), codecs.end(),
                                  [&](const auto& c) { return c->Info().Id() == GetParam(); });
  ASSERT_NE(found, codecs.end());
  const CodecInfo& info = (*found)->Info();
  const Expected expected = Table().at(info.Id());
  auto session = (*found)->NewSession();

  // One frame is 20 ms, for example 320 samples at 16000 Hz, and 50 frames make one second of a
  // 700 Hz sine at amplitude 8000.
  const std::size_t frame = info.sample_rate / 50;
  const double freq = 700.0;
  const auto input = test::Sine(freq, 8000.0, info.sample_rate, frame * 50);
  std::vector<std::int16_t> output;
  std::vector<std::uint8_t> payload(1500);
  std::vector<std::int16_t> decoded(frame);
  for (std::size_t f = 0; f < 50; ++f) {
    const std::size_t bytes = session->Encode(std::span(input).subspan(f * frame, frame), payload);
    ASSERT_GT(bytes, 0u);
    // The speex entries have 0 bytes in the table, so their variable size goes unchecked.
    if (expected.payload_bytes != 0) {
      EXPECT_EQ(bytes, expected.payload_bytes);
    }
    const std::size_t samples = session->Decode(std::span(payload).first(bytes), decoded);
    ASSERT_EQ(samples, frame);
    output.insert(output.end(), decoded.begin(), decoded.end());
  }
  // Skip the codec's start-up and its delay, then compare the tone with
  // what is around it.
  const auto tail = std::span(output).last(info.sample_rate / 2);
  // Only the last half second is measured. The tone must be within 25 % of 8000, and 1550 Hz and
  // 350 Hz, off the tone, must stay under a tenth of it.
  const double tone = test::ToneAmplitude(tail, freq, info.sample_rate);
  EXPECT_NEAR(tone, 8000.0, 8000.0 * 0.25) << info.Id();
  EXPECT_LT(test::ToneAmplitude(tail, 2 * freq + 150.0, info.sample_rate), tone * 0.1) << info.Id();
  EXPECT_LT(test::ToneAmplitude(tail, freq / 2, info.sample_rate), tone * 0.1) << info.Id();
  EXPECT_GT(test::Rms(tail), 8000.0 * 0.707 * 0.7);
}

TEST_P(CodecRoundTrip, GarbageAndShortPayloadsDoNotCrash) {
  const auto codecs = MakeLibraryCodecs();
  const auto found = std::find_if(codecs.begin(), codecs.end(),
                                  [&](const auto& c) { return c->Info().Id() == GetParam(); });
  ASSERT_NE(found, codecs.end());
  auto session = (*found)->NewSession();
  std::vector<std::int16_t> pcm((*found)->Info().sample_rate / 50);
  std::vector<std::uint8_t> garbage(200);
  // The bytes are i * 37 + 11 wrapped to 8 bits and are fed at lengths from empty to the whole
  // buffer. Decode must not report more samples than pcm holds.
  for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<std::uint8_t>(i * 37 + 11);
  for (std::size_t len : {0u, 1u, 2u, 5u, 33u, 200u}) {
    EXPECT_LE(session->Decode(std::span(garbage).first(len), pcm), pcm.size());
  }
  std::vector<std::uint8_t> tiny(1);
  // Encode must return 0 when the payload buffer holds a single byte.
  EXPECT_EQ(session->Encode(pcm, tiny), 0u);
}

INSTANTIATE_TEST_SUITE_P(Codecs, CodecRoundTrip,
                         ::testing::Values("G722/8000/1", "G726-32/8000/1", "G729/8000/1", "GSM/8000/1",
                                           "speex/8000/1", "speex/16000/1", "speex/32000/1"),
                         [](const auto& param_info) {
                           // Characters that are not alphanumeric become underscores, so
                           // "G726-32/8000/1" gives the test name G726_32_8000_1.
                           std::string name = param_info.param;
                           std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
                           return name;
                         });

}  // namespace
}  // namespace tellaro::stack
