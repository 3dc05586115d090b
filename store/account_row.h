#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "store/config_db.h"

namespace tellaro {

// The one SIP account, in memory. `online` and `status_text` are written by
// the telephony thread and read by the user interface, so they live behind a
// lock; everything else is changed on the user-interface thread only.
class AccountRow {
 public:
  struct Status {
    bool online = false;
    std::string text;
  };

  std::int32_t acc_id = 0;  // the stack's account id; -1 = not added
  std::string reg_srv;      // host:port
  std::string reg_user;
  std::string auth_user;
  std::string reg_pwd;
  std::string reg_timeout;
  bool is_enable = false;
  bool is_default = false;

  // Forgets the account: every field empty, offline, not added to the stack.
  void Clear();

  Status GetStatus() const;
  bool Online() const { return GetStatus().online; }
  void SetStatus(bool online, std::string_view text);
  void SetOnline(bool online);
  void SetStatusText(std::string_view text);

 private:
  mutable std::mutex mutex_;
  Status status_;
};

inline constexpr std::size_t kRegSrvChars = 127;
inline constexpr std::size_t kRegUserChars = 63;
inline constexpr std::size_t kRegPwdChars = 63;
inline constexpr std::size_t kRegTimeoutChars = 7;
inline constexpr std::size_t kStatusTextChars = 15;

// Fills `row` from the first row of `account`. A disabled account gets
// acc_id -1 and `disabled_text` as its status; an enabled default account
// becomes the current one (`current_account` = 0). Without a row nothing changes.
void LoadAccount(ConfigDatabase& db, AccountRow& row, std::atomic<int>& current_account,
                 std::string_view disabled_text);

// Replaces the stored login with `row`'s (its password only when
// `remember_password`); false when it could not be written.
bool SaveLogin(ConfigDatabase& db, const AccountRow& row, bool remember_password);

// Forgets the stored login.
bool ForgetLogin(ConfigDatabase& db);

// The process-wide record and the index of the account used for calls (-1 = none).
AccountRow& Account();
std::atomic<int>& CurrentAccount();

}  // namespace tellaro
