/*
 * Keeps test accounts in a tab-separated text file, one line per account: a name, a password, a
 * balance in the money format and an optional challenge-balance flag. Load rebuilds the in-memory
 * list from the file, logging and skipping bad or duplicate lines. Put validates an account and
 * then adds it, or replaces the one with the same name. Save rewrites the whole file through a
 * temporary copy, so nothing reaches the disk until Save is called.
 */
#include "account_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "log.h"
#include "money.h"

namespace tellaro::service {
namespace {

constexpr std::string_view kChallengeFlag = "challenge-balance";

// Splits at each tab and keeps empty fields: "a\t\tb" gives {"a","","b"}, and a line with no tab
// gives one field.
std::vector<std::string_view> SplitTabs(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (true) {
    const std::size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
    if (tab == std::string_view::npos) {
      return fields;
    }
    start = tab + 1;
  }
}

bool WriteAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    // write may take fewer bytes than asked, so the loop resumes at the first unwritten byte, and
    // it retries when a signal interrupts the call.
    const ssize_t wrote = ::write(fd, data.data() + done, data.size() - done);
    if (wrote < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

// Empty when the line holds a valid account, else why not.
std::string ParseAccountLine(std::string_view line, Account& account) {
  const auto fields = SplitTabs(line);
  // "bob\tpw" has only two fields and is rejected, as is any line with a fifth field.
  if (fields.size() < 3 || fields.size() > 4) {
    return "expected name, password, balance and an optional flag";
  }
  if (std::string problem = CheckAccountName(fields[0]); !problem.empty()) {
    return problem;
  }
  if (std::string problem = CheckAccountPassword(fields[1]); !problem.empty()) {
    return problem;
  }
  const auto balance = ParseAmount(fields[2]);
  if (!balance) {
    return "bad balance";
  }
  if (fields.size() == 4 && fields[3] != kChallengeFlag) {
    return "unknown flag";
  }
  account.name = std::string(fields[0]);
  account.password = std::string(fields[1]);
  account.balance_cents = *balance;
  account.challenge_balance = fields.size() == 4;
  return {};
}

}  // namespace

std::string CheckAccountName(std::string_view name) {
  if (name.empty() || name.size() > kMaxCredentialLength) {
    return "an account name has 1 to 31 characters";
  }
  // Only ASCII letters, digits and . - _ + pass, so a name can never hold the tab or line break
  // that separate the file's fields and lines.
  for (const char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '-' || c == '_' || c == '+';
    if (!ok) {
      return "an account name uses only letters, digits and . - _ +";
    }
  }
  return {};
}

std::string CheckAccountPassword(std::string_view password) {
  if (password.empty() || password.size() > kMaxCredentialLength) {
    return "a password has 1 to 31 characters";
  }
  for (const char c : password) {
    // Space, control characters, DEL and every non-ASCII byte are refused, which also keeps tabs
    // and line breaks out of the file.
    if (c <= ' ' || c == 0x7F || static_cast<unsigned char>(c) >= 0x80) {
      return "a password uses only visible ASCII characters";
    }
  }
  return {};
}

AccountStore::AccountStore(std::filesystem::path file) : file_(std::move(file)) {}

std::filesystem::path AccountStore::DefaultFolder() {
  const char* data_home = std::getenv("XDG_DATA_HOME");
  // Only an absolute XDG_DATA_HOME is used; with HOME unset, the folder is relative to the working
  // directory.
  if (data_home != nullptr && data_home[0] == '/') {
    return std::filesystem::path(data_home) / "tellaro-service";
  }
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home != nullptr ? home : ".") / ".local" / "share" / "tellaro-service";
}

bool AccountStore::FileExists() const {
  std::error_code ec;
  return std::filesystem::exists(file_, ec);
}

bool AccountStore::Load(std::string& error) {
  accounts_.clear();
  std::ifstream in(file_);
  // A file that cannot be opened is an error only if it exists; a missing file means an empty
  // store.
  if (!in) {
    if (FileExists()) {
      error = "cannot read " + file_.string();
      return false;
    }
    return true;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    // Drops a trailing CR so that files with CRLF line ends still parse.
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    if (line.empty() || line[0] == '#') {
      continue;
    }
    Account account;
    const std::string problem = ParseAccountLine(line, account);
    if (!problem.empty()) {
      Logf("accounts file line %d skipped: %s", number, problem.c_str());
      continue;
    }
    // The first line for a name wins; later lines for the same name are logged and dropped.
    if (Find(account.name) != nullptr) {
      Logf("accounts file line %d skipped: account %s appears twice", number, account.name.c_str());
      continue;
    }
    accounts_.push_back(std::move(account));
  }
  return true;
}

bool AccountStore::Save(std::string& error) const {
  const std::filesystem::path folder = file_.parent_path();
  std::error_code ec;
  // Only a newly made folder is restricted to its owner afterwards; an existing folder keeps its
  // permissions.
  if (!folder.empty() && !std::filesystem::exists(folder, ec)) {
    std::filesystem::create_directories(folder, ec);
    if (ec) {
      error = "cannot create " + folder.string() + ": " + ec.message();
      return false;
    }
    ::chmod(folder.c_str(), 0700);
  }
  std::string text =
      "# tellaro-service accounts (test and demo tool)\n"
      "# name<TAB>password<TAB>balance[<TAB>challenge-balance]\n";
  for (const Account& account : accounts_) {
    text += account.name + '\t' + account.password + '\t' + FormatAmount(account.balance_cents);
    if (account.challenge_balance) {
      text += '\t';
      text += kChallengeFlag;
    }
    text += '\n';
  }
  const std::filesystem::path temporary = file_.string() + ".new";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = "cannot write " + temporary.string() + ": " + std::strerror(errno);
    return false;
  }
  const bool written = ::fchmod(fd, 0600) == 0 && WriteAll(fd, text) && ::fsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  // Any failed step reports the error and removes the temporary copy.
  if (!written || !closed || ::rename(temporary.c_str(), file_.c_str()) != 0) {
    error = "cannot write " + file_.string() + ": " + std::strerror(errno);
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

const Account* AccountStore::Find(std::string_view name) const {
  for (const Account& account : accounts_) {
    if (account.name == name) {
      return &account;
    }
  }
  return nullptr;
}

Account* AccountStore::Find(std::string_view name) {
  // Reuses the const search and casts the result back, since the accounts it points into belong to
  // this non-const store.
  return const_cast<Account*>(static_cast<const AccountStore&>(*this).Find(name));
}

bool AccountStore::Put(Account account, std::string& error) {
  error = CheckAccountName(account.name);
  if (error.empty()) {
    error = CheckAccountPassword(account.password);
  }
  if (!error.empty()) {
    return false;
  }
  // A name already stored is overwritten in place, so it keeps its position in the saved file.
  if (Account* existing = Find(account.name)) {
    *existing = std::move(account);
  } else {
    accounts_.push_back(std::move(account));
  }
  return true;
}

}  // namespace tellaro::service
