/*
 * Tests the UTF-8 helpers. Utf8Truncate and Utf8Length count characters, not bytes, and truncation
 * never cuts a multi-byte character. ValidUtf8 replaces each invalid byte, and each NUL, with
 * U+FFFD.
 */
#include "text/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace tellaro::text {
namespace {

TEST(Utf8, TruncationCountsCharactersAndNeverSplitsOne) {
  struct Case {
    const char* text;
    std::size_t max;
    const char* expected;
  } cases[] = {
      {"", 3, ""},        {"abc", 3, "abc"}, {"abcd", 3, "abc"}, {"abc", 0, ""}, {"账号禁用", 2, "账号"},
      {"a账b", 2, "a账"}, {"😀x", 1, "😀"},    {"é", 1, "é"},
  };
  // Limits are in characters: "😀x" with a limit of 1 keeps the whole four-byte emoji, and "a账b"
  // with a limit of 2 keeps "a账".
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8Truncate(c.text, c.max), c.expected) << c.text << " / " << c.max;
  }
  // Four three-byte Han characters plus "x" come to 13 bytes but 5 characters.
  EXPECT_EQ(Utf8Length("账号禁用x"), 5u);
}

TEST(Utf8, InvalidSequencesBecomeReplacementCharactersAndValidTextStaysAsItIs) {
  struct Case {
    std::string text;
    std::string expected;
  } cases[] = {
      {"账号 ok", "账号 ok"},
      {"a\xff"
       "b",
       "a\uFFFD"
       "b"},
      {"\xe8\xb4", "\uFFFD\uFFFD"},          // a character cut short: each stray byte
      {std::string("x\0y", 3), "x\uFFFDy"},  // D-Bus strings cannot hold a NUL
  };
  for (const Case& c : cases) EXPECT_EQ(ValidUtf8(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace tellaro::text
