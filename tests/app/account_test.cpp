/*
 * Checks how LoadAccount copies the single row of the account table into an AccountRow and sets
 * the shared current-account index. An enabled default row becomes current with id 0. A disabled
 * row gets id -1 and the status text it is given. An empty table or a closed database leaves both
 * the record and the index as they were.
 */
#include <gtest/gtest.h>

#include "store/account_row.h"
#include "store/config_db.h"
#include "app/resource_file.h"
#include "support/temp_folder.h"

namespace tellaro {
namespace {

constexpr char kDisabled[] = "账号禁用";

class AccountTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(WriteResourceFile(dir_.File("cfg.dat"), ResourceId::kDatabaseTemplate, false));
    ASSERT_TRUE(db_.Open(dir_.File("cfg.dat")));
  }
  // Replaces the table's rows with one. The insert is positional, so its values must follow the
  // template's column order: is_default, is_enable, reg_pwd, reg_timeout, reg_user, reg_srv.
  void SetRow(const char* user, const char* pwd, int enable, int is_default) {
    ASSERT_TRUE(db_.Exec("delete from account"));
    ASSERT_TRUE(db_.Exec("insert into account values(?, ?, ?, '300', ?, '127.0.0.1:5070')",
                         {std::int64_t{is_default}, std::int64_t{enable}, std::string(pwd), std::string(user)}));
  }

  testing::TempFolder dir_;
  ConfigDatabase db_;
  AccountRow row_;
  // Starts at -1 so a test can tell whether LoadAccount chose a current account.
  std::atomic<int> current_{-1};
};

TEST_F(AccountTest, EnabledDefaultAccountBecomesCurrent) {
  SetRow("1001", "p'w\"d%", 1, 1);
  LoadAccount(db_, row_, current_, kDisabled);
  EXPECT_EQ(row_.reg_user, "1001");
  EXPECT_EQ(row_.auth_user, "1001");
  EXPECT_EQ(row_.reg_pwd, "p'w\"d%");
  EXPECT_EQ(row_.reg_srv, "127.0.0.1:5070");
  EXPECT_EQ(row_.reg_timeout, "300");
  EXPECT_TRUE(row_.is_enable);
  EXPECT_EQ(row_.acc_id, 0);
  EXPECT_FALSE(row_.Online());
  EXPECT_EQ(current_, 0);
}

TEST_F(AccountTest, DisabledAccountIsNotAddedAndSaysSo) {
  SetRow("1001", "", 0, 1);
  LoadAccount(db_, row_, current_, kDisabled);
  EXPECT_EQ(row_.acc_id, -1);
  EXPECT_EQ(row_.GetStatus().text, kDisabled);
  EXPECT_EQ(current_, -1);
}

TEST_F(AccountTest, EnabledButNotDefaultLeavesNoCurrentAccount) {
  SetRow("1001", "", 1, 0);
  LoadAccount(db_, row_, current_, kDisabled);
  EXPECT_EQ(current_, -1);
}

TEST_F(AccountTest, NoRowLeavesTheRecordUntouched) {
  ASSERT_TRUE(db_.Exec("delete from account"));
  LoadAccount(db_, row_, current_, kDisabled);
  EXPECT_EQ(row_.reg_user, "");
  EXPECT_EQ(row_.acc_id, 0);
  EXPECT_EQ(current_, -1);
}

TEST_F(AccountTest, ClosedDatabaseLoadsNothing) {
  db_.Close();
  LoadAccount(db_, row_, current_, kDisabled);
  EXPECT_EQ(row_.reg_srv, "");
  EXPECT_EQ(current_, -1);
}

}  // namespace
}  // namespace tellaro
