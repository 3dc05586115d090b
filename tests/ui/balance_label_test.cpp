/*
 * Tests BalanceLabel: the balance "0.00" produces no label, and any other text, the empty string
 * included, is put in place of %s in the given format.
 */
#include "ui/balance_label.h"

#include <gtest/gtest.h>

namespace tellaro::ui {
namespace {

TEST(Balance, ZeroIsNeverShown) {
  EXPECT_EQ(BalanceLabel("0.00", "余额：%s"), std::nullopt);
  EXPECT_EQ(BalanceLabel("12.50", "余额：%s"), std::optional<std::string>("余额：12.50"));
  EXPECT_EQ(BalanceLabel("12.50", "Balance: %s"), std::optional<std::string>("Balance: 12.50"));
  EXPECT_EQ(BalanceLabel("", "余额：%s"), std::optional<std::string>("余额："));
}

}  // namespace
}  // namespace tellaro::ui
