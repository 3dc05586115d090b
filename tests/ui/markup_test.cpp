/*
 * Checks ParseMarkup and StripMarkup against brace tags: which known tags vanish while their text
 * stays, which unknown or broken tags remain as literal text, how style spans begin and end, and
 * where inline objects leave placeholders in the text.
 */
#include <gtest/gtest.h>

#include "ui/kit/markup.h"

namespace tellaro::kit {
namespace {

// The bytes each inline object ({x}, {i} or <i>) puts into the parsed text; the tests compare the
// three bytes at each inline's offset against it.
constexpr std::string_view kObject = "\xEF\xBF\xBC";

// Each case pairs a source with its expected plain text: known tags drop out, {n} becomes a
// newline, unknown tags and stray braces stay, and a second opening {a} still vanishes.
TEST(MarkupTest, StripsTagsAndKeepsText) {
  struct Case {
    std::string_view source;
    std::string_view plain;
  } cases[] = {
      {"{b}?{/b}", "?"},
      {"{a}删除信息{/a}", "删除信息"},
      {"{f 3}账号： {/f}", "账号： "},
      {"{x 10}记住密码", "记住密码"},
      {"{i reg_ok.png} alice", " alice"},
      {"<i reg_ok.png> 电信 服务器", " 电信 服务器"},
      {"one{n}two", "one\ntwo"},
      {"{a}在线充值{a}", "在线充值"},
      {"{unknown}text", "{unknown}text"},
      {"a < b and {b", "a < b and {b"},
      {"{{b}bold{/b}", "{bold"},
      {"}{b}x{/b}{", "}x{"},
      {"<{b}>x", "<>x"},
      {"{ { {n}", "{ { \n"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(StripMarkup(c.source), c.plain) << c.source;
}

TEST(MarkupTest, SpansCarryStyle) {
  // Five spans are expected (x, bold, bold big, link, red): a new span starts at each style
  // change, and {/f} ends the font while bold lasts until {/b}.
  MarkupText m = ParseMarkup("x{b}bold{f 2}big{/f}{/b}{a}link{/a}{c #FFFF0000}red{/c}");
  ASSERT_EQ(m.text, "xboldbiglinkred");
  ASSERT_EQ(m.spans.size(), 5u);
  EXPECT_FALSE(m.spans[0].bold);
  EXPECT_TRUE(m.spans[1].bold);
  EXPECT_EQ(m.spans[1].font, -1);
  EXPECT_TRUE(m.spans[2].bold);
  EXPECT_EQ(m.spans[2].font, 2);
  EXPECT_EQ(m.text.substr(m.spans[2].begin, m.spans[2].end - m.spans[2].begin), "big");
  // Links are numbered from 0 in order of appearance; -1 means no link.
  EXPECT_EQ(m.spans[3].link, 0);
  EXPECT_EQ(m.spans[2].link, -1);
  EXPECT_FALSE(m.spans[3].bold);
  EXPECT_EQ(m.spans[4].color, 0xFFFF0000u);
}

TEST(MarkupTest, InlineObjectsHoldPlaceholders) {
  // {x 5} is a space inline with no image; for {i ...} everything after the tag name, quoted
  // attributes included, becomes the image string.
  MarkupText m = ParseMarkup("{x 5}{i num_in.png}123{i file='in.png' dest='0,0,16,16'}");
  ASSERT_EQ(m.inlines.size(), 3u);
  EXPECT_EQ(m.inlines[0].space, 5);
  EXPECT_TRUE(m.inlines[0].image.empty());
  EXPECT_EQ(m.inlines[1].image, "num_in.png");
  EXPECT_EQ(m.inlines[2].image, "file='in.png' dest='0,0,16,16'");
  for (const MarkupText::Inline& in : m.inlines) EXPECT_EQ(m.text.substr(in.offset, 3), kObject);
  EXPECT_EQ(m.text.substr(m.inlines[1].offset + 3, 3), "123");
}

TEST(MarkupTest, UnbalancedClosersAreHarmless) {
  // Closers with nothing open are dropped, and the single span keeps the default bold and font.
  MarkupText m = ParseMarkup("{/b}{/f}{/a}{/c}plain");
  ASSERT_EQ(m.text, "plain");
  ASSERT_EQ(m.spans.size(), 1u);
  EXPECT_FALSE(m.spans[0].bold);
  EXPECT_EQ(m.spans[0].font, -1);
}

}  // namespace
}  // namespace tellaro::kit
