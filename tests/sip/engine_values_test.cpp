/*
 * Table-driven checks of three pure helpers: the slider level to gain curve, codec priority text,
 * and the balance text taken from a SIP reason phrase.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "sip/balance.h"
#include "sip/codec_text.h"
#include "sip/level_to_gain.h"

namespace tellaro::sip {
namespace {

TEST(LevelToGain, FollowsTheSliderCurve) {
  // The slope grows by band: 0.025 per step to level 20, 0.05 to 30, 0.1 to 50, 0.2 to 70, then
  // 0.5, so 100 gives 7 + 30 × 0.5 = 22.
  const std::pair<int, float> cases[] = {{0, 0.0f},   {1, 0.025f}, {9, 0.225f}, {10, 0.25f}, {19, 0.475f},
                                         {20, 0.5f},  {29, 0.95f}, {30, 1.0f},  {40, 2.0f},  {50, 3.0f},
                                         {60, 5.0f},  {70, 7.0f},  {100, 22.0f}, {255, 99.5f}};
  for (const auto& [level, gain] : cases) EXPECT_FLOAT_EQ(LevelToGain(level), gain) << "level " << level;
}

// The priorities a codec text sets, in the order they are set.
std::vector<std::pair<std::string, int>> Applied(std::string_view text) {
  std::vector<std::pair<std::string, int>> calls;
  ApplyCodecText(text, [&](std::string_view name, std::uint8_t priority) { calls.emplace_back(name, priority); });
  return calls;
}

TEST(ApplyCodecText, FirstNameIsPreferred) {
  using Calls = std::vector<std::pair<std::string, int>>;
  // Every application first sets these five codecs to 0, then applies the listed names.
  const Calls reset = {{"iLBC", 0}, {"G723", 0}, {"G729", 0}, {"PCMA", 0}, {"PCMU", 0}};
  const std::vector<std::pair<std::string, Calls>> cases = {
      {"PCMU|G729", {{"PCMU", 255}, {"G729", 254}}},
      {"G726-32|G729|PCMU", {{"G726-32", 255}, {"G729", 254}, {"PCMU", 253}}},
      {"", {}},
      {"PCMU||PCMA|", {{"PCMU", 255}, {"PCMA", 253}}},
      {"|G729", {{"G729", 254}}},
      {"speex/16000|G722", {{"speex/16000", 255}, {"G722", 254}}},
      {"G722|speex/16000", {{"G722", 255}, {"speex/16", 254}}},
      {"averyveryverylongname|PCMU", {{"averyveryverylo", 255}, {"PCMU", 254}}},
  };
  for (const auto& [text, expected] : cases) {
    Calls want = reset;
    want.insert(want.end(), expected.begin(), expected.end());
    EXPECT_EQ(Applied(text), want) << text;
  }
}

TEST(ApplyCodecText, PriorityIsAnEightBitCount) {
  std::string text;
  // "last" sits at position 257, so its priority 255 − 257 = −2 wraps to 254 in eight bits.
  for (int i = 0; i < 257; ++i) text += "c|";
  text += "last";
  const auto calls = Applied(text);
  EXPECT_EQ(calls.back(), (std::pair<std::string, int>{"last", static_cast<std::uint8_t>(255 - 257)}));
}

TEST(Balance, ReasonPhraseBecomesTwoDecimals) {
  // A leading number, including exponents, is read and rounded to two places; text that yields
  // none, or yields inf, nan or hex, shows 0.00, and "12,5" stops at the comma.
  const std::pair<const char*, const char*> cases[] = {
      {"12.5", "12.50"},  {"  7", "7.00"},      {"0.005", "0.00"},  {"OK", "0.00"},   {"", "0.00"},
      {"-3.456", "-3.46"}, {"+1e2 EUR", "100.00"}, {"1e", "1.00"},   {".5", "0.50"},   {"5.", "5.00"},
      {"inf", "0.00"},    {"nan", "0.00"},      {"0x10", "0.00"},   {"12,5", "12.00"},
  };
  for (const auto& [reason, text] : cases) {
    EXPECT_EQ(BalanceTextFromReason(reason), std::optional<std::string>(text)) << reason;
  }
}

TEST(Balance, ValuesThatCannotBeShownAreRefused) {
  // Values too large to show give no text at all rather than a fallback: 1e30 is refused and 1e20
  // is accepted.
  EXPECT_EQ(BalanceTextFromReason("1e39"), std::nullopt);
  EXPECT_EQ(BalanceTextFromReason("1e30"), std::nullopt);  // 31 digits before the point
  EXPECT_TRUE(BalanceTextFromReason("1e20").has_value());
}

}  // namespace
}  // namespace tellaro::sip
