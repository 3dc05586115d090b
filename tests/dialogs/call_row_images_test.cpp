/*
 * Tests the pure helpers that build a history row's icon markup and duration text. The icon
 * helpers return a string of the form file='…' dest='…', or an empty string for an unknown type,
 * so no window or database is needed.
 */
#include "ui/dialogs/history/call_row_images.h"

#include <gtest/gtest.h>

#include <ostream>

namespace tellaro::dialogs {
namespace {

struct ResultCase {
  int type;
  int answered;
  const char* file;  // nullptr: no icon
};

void PrintTo(const ResultCase& c, std::ostream* os) { *os << c.type << "-" << c.answered; }

class ResultIconTest : public ::testing::TestWithParam<ResultCase> {};

TEST_P(ResultIconTest, ResultIconFollowsDirectionAndAnswer) {
  const auto& c = GetParam();
  // Result icons are always placed at 160,0 to 176,16, and a null file means the expected text is
  // empty.
  const std::string expected = c.file ? std::string("file='") + c.file + "' dest='160,0,176,16'" : "";
  EXPECT_EQ(ResultIcon(c.type, c.answered), expected);
}

// For outgoing calls (type 1), 1 is answered, 2 missed, 3 tone, and 0 or 7 failed. For incoming
// calls (type 2), only 1 is answered and 0, 2 and 3 are missed. Types 0 and 3 give no icon.
INSTANTIATE_TEST_SUITE_P(
    Calls, ResultIconTest,
    ::testing::Values(ResultCase{1, 1, "call_answered.png"}, ResultCase{1, 2, "call_missed.png"},
                      ResultCase{1, 3, "call_tone.png"}, ResultCase{1, 0, "call_failed.png"},
                      ResultCase{1, 7, "call_failed.png"}, ResultCase{2, 1, "call_answered.png"},
                      ResultCase{2, 0, "call_missed.png"}, ResultCase{2, 2, "call_missed.png"},
                      ResultCase{2, 3, "call_missed.png"}, ResultCase{0, 1, nullptr}, ResultCase{3, 1, nullptr}));

// Small icons are 16 px (out and in) and large ones are 32 px (callout and callin). The unknown
// type 5 gives an empty string.
TEST(DirectionIconTest, SmallAndLargeIconsByDirection) {
  EXPECT_EQ(DirectionIcon(1, false), "file='out.png' dest='0,0,16,16'");
  EXPECT_EQ(DirectionIcon(2, false), "file='in.png' dest='0,0,16,16'");
  EXPECT_EQ(DirectionIcon(1, true), "file='callout.png' dest='0,0,32,32'");
  EXPECT_EQ(DirectionIcon(2, true), "file='callin.png' dest='0,0,32,32'");
  EXPECT_EQ(DirectionIcon(5, false), "");
}

TEST(DirectionIconTest, ToggleKeepsTheDirectionItShows) {
  for (int type : {1, 2}) {
    for (bool from : {false, true}) {
      for (bool to : {false, true}) {
        // Toggling markup from either size to either size gives the same result as building it
        // fresh, so the direction is recovered from the markup itself.
        EXPECT_EQ(ToggledDirectionIcon(DirectionIcon(type, from), to), DirectionIcon(type, to));
      }
    }
  }
  EXPECT_EQ(ToggledDirectionIcon("", true), "");
}

TEST(CallDurationTest, HoursMinutesSeconds) {
  EXPECT_EQ(FormatCallDuration(0), "00:00:00");
  EXPECT_EQ(FormatCallDuration(59), "00:00:59");
  // 3725 seconds is 1 hour, 2 minutes and 5 seconds.
  EXPECT_EQ(FormatCallDuration(3725), "01:02:05");
  // Hours are not capped at two digits: 360000 seconds is 100 hours.
  EXPECT_EQ(FormatCallDuration(360000), "100:00:00");
  // A negative length shows as zero.
  EXPECT_EQ(FormatCallDuration(-5), "00:00:00");
}

}  // namespace
}  // namespace tellaro::dialogs
