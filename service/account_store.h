// The service's accounts: a small text file in its own data folder, readable by its owner only.
//
// One account per line, fields separated by one tab:
//   name <TAB> password <TAB> balance [<TAB> challenge-balance]
// Lines starting with '#' and empty lines are ignored. The password is kept in clear because it
// is also the account's cipher key on the wire.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tellaro::service {

struct Account {
  std::string name;
  std::string password;
  std::int64_t balance_cents = 0;
  // Balance queries are challenged with a digest like REGISTER.
  bool challenge_balance = false;
};

// Longest name and password the phone's wire settings can carry.
inline constexpr std::size_t kMaxCredentialLength = 31;

// Empty when the name can be an account name, else why not.
std::string CheckAccountName(std::string_view name);
// Empty when the password can be an account password, else why not.
std::string CheckAccountPassword(std::string_view password);

class AccountStore {
 public:
  explicit AccountStore(std::filesystem::path file);

  // $XDG_DATA_HOME/tellaro-service, or ~/.local/share/tellaro-service.
  static std::filesystem::path DefaultFolder();

  const std::filesystem::path& file() const { return file_; }
  bool FileExists() const;

  // Reads the file; a missing file gives no accounts. Bad lines are reported and skipped.
  bool Load(std::string& error);
  // Replaces the file atomically, mode 0600, creating its folder with mode 0700.
  bool Save(std::string& error) const;

  const Account* Find(std::string_view name) const;
  Account* Find(std::string_view name);
  // Adds or replaces the account of that name; the account must pass the checks above.
  bool Put(Account account, std::string& error);

  const std::vector<Account>& accounts() const { return accounts_; }

 private:
  std::filesystem::path file_;
  std::vector<Account> accounts_;
};

}  // namespace tellaro::service
