/*
 * Tests MapDialKey against a table of key codes, with and without shift. For each code it checks
 * the action kind, the digit produced, and whether the key is consumed.
 */
#include <gtest/gtest.h>

#include "ui/dial_keys.h"

namespace tellaro::ui {
namespace {

// From the table: shift with '3' gives '#' and with '8' gives '*', while shift with '5' stays '5'.
// Codes 96 to 105 give the digits '0' to '9', 106 gives '*', and 107 gives nothing. Backspace and
// hang-up are not consumed, while space is swallowed.
TEST(DialKeys, EveryKeyOfTheTable) {
  struct Case {
    unsigned vk;
    bool shift;
    DialKeyAction::Kind kind;
    char digit;
    bool consumed;
  } cases[] = {
      {8, false, DialKeyAction::kBackspace, 0, false}, {13, false, DialKeyAction::kDial, 0, true},
      {27, false, DialKeyAction::kHangUp, 0, false},   {32, false, DialKeyAction::kSwallow, 0, true},
      {'0', false, DialKeyAction::kDigit, '0', true},  {'9', false, DialKeyAction::kDigit, '9', true},
      {'3', true, DialKeyAction::kDigit, '#', true},    {'8', true, DialKeyAction::kDigit, '*', true},
      {'5', true, DialKeyAction::kDigit, '5', true},   {35, false, DialKeyAction::kDigit, '#', true},
      {42, false, DialKeyAction::kDigit, '*', true},   {96, false, DialKeyAction::kDigit, '0', true},
      {105, false, DialKeyAction::kDigit, '9', true},  {106, false, DialKeyAction::kDigit, '*', true},
      {'A', false, DialKeyAction::kNone, 0, false},    {107, false, DialKeyAction::kNone, 0, false},
      {36, false, DialKeyAction::kNone, 0, false},
  };
  // Each failure message names the key code, so a failing table row can be found.
  for (const Case& c : cases) {
    const DialKeyAction a = MapDialKey(c.vk, c.shift);
    EXPECT_EQ(a.kind, c.kind) << c.vk << (c.shift ? " with shift" : "");
    EXPECT_EQ(a.digit, c.digit) << c.vk;
    EXPECT_EQ(a.consumed, c.consumed) << c.vk;
  }
}

}  // namespace
}  // namespace tellaro::ui
