/*
 * Keeps the single SIP account in memory and moves it to and from the account table. Status reads
 * and writes go through the row's mutex, and text is cut by text::Utf8Truncate to its size
 * constant. Account and CurrentAccount are process-wide and created on first call.
 */
#include "store/account_row.h"

#include "text/utf8.h"

namespace tellaro {

AccountRow::Status AccountRow::GetStatus() const {
  std::lock_guard lock(mutex_);
  return status_;
}

void AccountRow::Clear() {
  acc_id = -1;
  reg_srv.clear();
  reg_user.clear();
  auth_user.clear();
  reg_pwd.clear();
  reg_timeout.clear();
  is_enable = false;
  is_default = false;
  SetStatus(false, "");
}

void AccountRow::SetStatus(bool online, std::string_view text) {
  std::lock_guard lock(mutex_);
  status_.online = online;
  status_.text = text::Utf8Truncate(text, kStatusTextChars);
}

void AccountRow::SetOnline(bool online) {
  std::lock_guard lock(mutex_);
  status_.online = online;
}

void AccountRow::SetStatusText(std::string_view text) {
  std::lock_guard lock(mutex_);
  status_.text = text::Utf8Truncate(text, kStatusTextChars);
}

void LoadAccount(ConfigDatabase& db, AccountRow& row, std::atomic<int>& current_account,
                 std::string_view disabled_text) {
  db.Query("select * from account limit ?", {std::int64_t{1}}, [&](const SqlRow& r) {
    // auth_user mirrors reg_user, matching SaveLogin, which stores auth_user in the reg_user
    // column.
    row.reg_user = text::Utf8Truncate(r.TextOr("reg_user"), kRegUserChars);
    row.auth_user = row.reg_user;
    row.reg_pwd = text::Utf8Truncate(r.TextOr("reg_pwd"), kRegPwdChars);
    row.reg_srv = text::Utf8Truncate(r.TextOr("reg_srv"), kRegSrvChars);
    row.reg_timeout = text::Utf8Truncate(r.TextOr("reg_timeout"), kRegTimeoutChars);
    row.is_enable = r.Number("is_enable") != 0;
    row.is_default = r.Number("is_default") != 0;
    row.SetOnline(false);
    // An enabled account keeps its acc_id, and an enabled non-default one leaves current_account
    // unchanged.
    if (!row.is_enable) {
      row.acc_id = -1;
      row.SetStatusText(disabled_text);
    } else if (row.is_default) {
      current_account = 0;
    }
  });
}

bool SaveLogin(ConfigDatabase& db, const AccountRow& row, bool remember_password) {
  return db.Transaction([&] {
    // The && skips the insert when the delete fails. The saved row is enabled and default, and
    // without remember_password its password is empty.
    return ForgetLogin(db) &&
           db.Exec(
               "insert into account(reg_srv,reg_user,reg_pwd,reg_timeout,is_enable,is_default) "
               "values(?, ?, ?, ?, '1', '1')",
               {row.reg_srv, row.auth_user, remember_password ? row.reg_pwd : std::string(), row.reg_timeout});
  });
}

bool ForgetLogin(ConfigDatabase& db) { return db.Exec("delete from account"); }

AccountRow& Account() {
  static AccountRow row;
  return row;
}

std::atomic<int>& CurrentAccount() {
  static std::atomic<int> current{-1};
  return current;
}

}  // namespace tellaro
