/*
 * Table tests for the UTF-8 helpers: TruncateUtf8 keeps at most max characters without cutting a
 * multi-byte sequence, and Utf8Length counts characters, not bytes.
 */
#include <gtest/gtest.h>

#include "app/utf8.h"

namespace tellaro {
namespace {

TEST(Utf8, TruncationCountsCharactersAndNeverSplitsOne) {
  struct Case {
    const char* text;
    std::size_t max;
    const char* expected;
  } cases[] = {
      {"", 3, ""},           {"abc", 3, "abc"},         {"abcd", 3, "abc"},    {"abc", 0, ""},
      {"账号禁用", 2, "账号"}, {"a账b", 2, "a账"},         {"😀x", 1, "😀"},       {"é", 1, "é"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TruncateUtf8(c.text, c.max), c.expected) << c.text << " / " << c.max;
  }
  // Four three-byte CJK characters plus one ASCII letter give 5, although the string is 13 bytes.
  EXPECT_EQ(Utf8Length("账号禁用x"), 5u);
}

}  // namespace
}  // namespace tellaro
