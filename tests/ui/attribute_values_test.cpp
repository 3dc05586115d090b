/*
 * Tests the parsers for skin attribute text: ARGB colours, comma-separated rectangles and sizes,
 * name=value lists in source order, and image references that are either a bare file name or
 * quoted key=value pairs.
 */
#include <gtest/gtest.h>

#include "ui/kit/attribute_values.h"
#include "ui/kit/image_attr.h"

namespace tellaro::kit {
namespace {

TEST(AttributeValuesTest, Colours) {
  EXPECT_EQ(ParseColor("#FF3196D1"), 0xFF3196D1u);
  EXPECT_EQ(ParseColor("#00EEEEEE"), 0x00EEEEEEu);
  // With six hex digits, the alpha byte defaults to opaque FF.
  EXPECT_EQ(ParseColor("#3196D1"), 0xFF3196D1u);
  EXPECT_EQ(ParseColor("0xFF000000"), 0xFF000000u);
  // Bad or empty text gives 0.
  EXPECT_EQ(ParseColor("#GG"), 0u);
  EXPECT_EQ(ParseColor(""), 0u);
}

TEST(AttributeValuesTest, RectanglesAndSizes) {
  EXPECT_EQ(ParseRect("4,4,6,6"), (Rect{4, 4, 6, 6}));
  // Fields that are missing become 0, and spaces around numbers are skipped.
  EXPECT_EQ(ParseRect("10,0"), (Rect{10, 0, 0, 0}));
  EXPECT_EQ(ParseRect(" 1, 2 ,3,4"), (Rect{1, 2, 3, 4}));
  EXPECT_EQ(ParseSize("280,430"), (Size{280, 430}));
  EXPECT_EQ(ParseSize("x"), (Size{0, 0}));
}

TEST(AttributeValuesTest, AttributeListKeepsOrderAndQuotes) {
  auto list = ParseAttributeList(
      R"(name="call_ico" textpadding="37" bkimage="file='out.png' dest='0,0,16,16'" width='120')");
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0], (std::pair<std::string, std::string>{"name", "call_ico"}));
  EXPECT_EQ(list[1].second, "37");
  EXPECT_EQ(list[2].second, "file='out.png' dest='0,0,16,16'");
  EXPECT_EQ(list[3], (std::pair<std::string, std::string>{"width", "120"}));
  EXPECT_TRUE(ParseAttributeList("").empty());
  // Text with no "=" gives an empty list rather than a partial entry.
  EXPECT_TRUE(ParseAttributeList("broken").empty());
}

TEST(AttributeValuesTest, ImageReferences) {
  // Text without key= pairs is taken as the file name alone.
  ImageAttr plain = ParseImageAttr("button_normal.bmp");
  EXPECT_EQ(plain.file, "button_normal.bmp");
  ImageAttr full = ParseImageAttr("file='main.bmp' corner='13,85,12,34' mask='#FFFF00FF' source='1,2,3,4' dest='8,0,23,16'");
  EXPECT_EQ(full.file, "main.bmp");
  EXPECT_EQ(full.corner, (Rect{13, 85, 12, 34}));
  EXPECT_EQ(full.mask, 0xFFFF00FFu);
  EXPECT_EQ(full.source, (Rect{1, 2, 3, 4}));
  EXPECT_EQ(full.dest, (Rect{8, 0, 23, 16}));
}

}  // namespace
}  // namespace tellaro::kit
