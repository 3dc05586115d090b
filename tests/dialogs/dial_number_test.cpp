/*
 * NumberAfterIcon drops a leading {i …} markup up to the first closing brace and keeps everything
 * after it, later braces included. Text with no markup comes back unchanged.
 */
#include "ui/dialogs/address_book/dial_number.h"

#include <gtest/gtest.h>

namespace tellaro::dialogs {
namespace {

TEST(DialNumberTest, NumberIsTheTextAfterTheIconMarkup) {
  EXPECT_EQ(NumberAfterIcon("{i num_out.png}5551234"), "5551234");
  EXPECT_EQ(NumberAfterIcon("{i num_in.png}12}3"), "12}3");
  EXPECT_EQ(NumberAfterIcon("{i num_in.png}"), "");
  EXPECT_EQ(NumberAfterIcon("777"), "777");
}

}  // namespace
}  // namespace tellaro::dialogs
