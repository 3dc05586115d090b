/*
 * Checks Utf8Fit against a table of cases. Each case gives a text, a character limit, a byte limit
 * and the expected prefix. The results show that only whole UTF-8 characters are kept, and that
 * the cut comes at whichever limit is reached first.
 */
#include "wire/utf8_fit.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace tellaro::wire {
namespace {

struct FitCase {
  std::string_view name;
  std::string_view text;
  std::size_t max_characters;
  std::size_t max_bytes;
  std::string_view expected;
};

class Utf8FitCases : public ::testing::TestWithParam<FitCase> {};

TEST_P(Utf8FitCases, Prefix) {
  const FitCase& c = GetParam();
  EXPECT_EQ(Utf8Fit(c.text, c.max_characters, c.max_bytes), c.expected);
}

// A byte limit of 3 falls inside the three-byte character after "a", so only "a" is kept, while a
// limit of 4 keeps that character whole. The four-byte character counts as one character against a
// limit of 1.
INSTANTIATE_TEST_SUITE_P(
    Table, Utf8FitCases,
    ::testing::Values(FitCase{"fits", "abc", 3, 3, "abc"}, FitCase{"character_limit", "abcd", 3, 10, "abc"},
                      FitCase{"byte_limit", "abcd", 10, 2, "ab"}, FitCase{"empty", "", 0, 0, ""},
                      FitCase{"zero_characters", "abc", 0, 10, ""},
                      FitCase{"two_byte_characters", "\xc3\xa9\xc3\xa9\xc3\xa9", 2, 10, "\xc3\xa9\xc3\xa9"},
                      FitCase{"byte_limit_inside_character", "a\xe2\x82\xac", 10, 3, "a"},
                      FitCase{"byte_limit_at_character_end", "a\xe2\x82\xac", 10, 4, "a\xe2\x82\xac"},
                      FitCase{"four_byte_character", "\xf0\x9f\x98\x80x", 1, 10, "\xf0\x9f\x98\x80"}),
    [](const ::testing::TestParamInfo<FitCase>& case_info) { return std::string(case_info.param.name); });

}  // namespace
}  // namespace tellaro::wire
