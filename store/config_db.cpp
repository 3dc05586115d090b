/*
 * Wraps one SQLite connection behind a recursive mutex. Each public statement call locks the
 * mutex; Prepare binds the values, and Run steps the statement and hands each row to a callback as
 * an SqlRow. A failure leaves the library's message in a per-thread string that LastFailure
 * returns. Open must succeed first, or every statement fails with a not-open message.
 */
#include "store/config_db.h"

#include <cstdlib>
#include <cstring>

#include "platform/folders.h"

namespace tellaro {
namespace {

// Per thread: the user interface and the telephony thread both write.
thread_local std::string last_failure;

}  // namespace

// Linear scan by exact name; with duplicate names the first column wins, and -1 means absent.
int SqlRow::Index(std::string_view column) const {
  const int count = sqlite3_column_count(statement_);
  for (int i = 0; i < count; ++i) {
    const char* name = sqlite3_column_name(statement_, i);
    if (name && column == name) return i;
  }
  return -1;
}

std::optional<std::string> SqlRow::Text(std::string_view column) const {
  const int index = Index(column);
  // The type is checked first, so a NULL column gives nullopt rather than an empty string.
  if (index < 0 || sqlite3_column_type(statement_, index) == SQLITE_NULL) return std::nullopt;
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, index));
  const int size = sqlite3_column_bytes(statement_, index);
  return std::string(text ? text : "", text ? static_cast<std::size_t>(size) : 0);
}

std::string SqlRow::TextOr(std::string_view column) const { return Text(column).value_or(""); }

std::int64_t SqlRow::Number(std::string_view column) const {
  const std::string text = TextOr(column);
  // Leading decimal digits, as the settings were always read; "abc" is 0.
  return std::strtoll(text.c_str(), nullptr, 10);
}

ConfigDatabase::~ConfigDatabase() { Close(); }

bool ConfigDatabase::Open(const std::string& path) {
  std::lock_guard lock(mutex_);
  // Reopening closes the old handle first; the recursive mutex lets Close lock it again.
  if (db_) Close();
  sqlite3* db = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
  if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    // sqlite3_open_v2 can hand back a handle even when it fails, so it is closed here.
    sqlite3_close(db);
    return false;
  }
  // A foreign or damaged file opens fine; the first read tells about its
  // header, the quick check about its inner pages, which would otherwise fail
  // only when a later statement reaches them.
  bool intact = false;
  if (sqlite3_exec(db, "select count(*) from sqlite_master", nullptr, nullptr, nullptr) == SQLITE_OK) {
    sqlite3_stmt* check = nullptr;
    // quick_check(1) stops after one problem; a sound file yields the single row "ok".
    if (sqlite3_prepare_v2(db, "pragma quick_check(1)", -1, &check, nullptr) == SQLITE_OK &&
        sqlite3_step(check) == SQLITE_ROW) {
      const auto* verdict = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
      intact = verdict && std::strcmp(verdict, "ok") == 0;
    }
    sqlite3_finalize(check);
  }
  if (!intact) {
    sqlite3_close(db);
    return false;
  }
  // Waits up to 2000 ms for another connection's lock before a statement fails as busy.
  sqlite3_busy_timeout(db, 2000);
  db_ = db;
  return true;
}

bool ConfigDatabase::IsOpen() const {
  std::lock_guard lock(mutex_);
  return db_ != nullptr;
}

void ConfigDatabase::Close() {
  std::lock_guard lock(mutex_);
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
}

// Called only from Run while mutex_ is held; parameters are bound in order from index 1.
sqlite3_stmt* ConfigDatabase::Prepare(std::string_view sql, std::initializer_list<SqlValue> values) {
  if (!db_) {
    last_failure = "the database is not open";
    return nullptr;
  }
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK) {
    last_failure = sqlite3_errmsg(db_);
    return nullptr;
  }
  int index = 1;
  for (const SqlValue& value : values) {
    int rc = SQLITE_OK;
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
      rc = sqlite3_bind_int64(statement, index, *number);
    } else if (const auto* text = std::get_if<std::string>(&value)) {
      // SQLITE_TRANSIENT makes SQLite copy the text, so the value need not outlive the bind.
      rc = sqlite3_bind_text(statement, index, text->data(), static_cast<int>(text->size()), SQLITE_TRANSIENT);
    } else {
      rc = sqlite3_bind_null(statement, index);
    }
    if (rc != SQLITE_OK) {
      last_failure = sqlite3_errmsg(db_);
      sqlite3_finalize(statement);
      return nullptr;
    }
    ++index;
  }
  return statement;
}

bool ConfigDatabase::Run(std::string_view sql, std::initializer_list<SqlValue> values,
                         const std::function<void(const SqlRow&)>* on_row) {
  sqlite3_stmt* statement = Prepare(sql, values);
  if (!statement) return false;
  int rc;
  // The SqlRow is valid only during the callback; the statement is finalized after the loop.
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    if (on_row) (*on_row)(SqlRow(statement));
  }
  // Anything but SQLITE_DONE, including an error partway through the rows, counts as failure.
  if (rc != SQLITE_DONE) last_failure = sqlite3_errmsg(db_);
  sqlite3_finalize(statement);
  return rc == SQLITE_DONE;
}

bool ConfigDatabase::Exec(std::string_view sql, std::initializer_list<SqlValue> values) {
  std::lock_guard lock(mutex_);
  return Run(sql, values, nullptr);
}

std::int64_t ConfigDatabase::Insert(std::string_view sql, std::initializer_list<SqlValue> values) {
  std::lock_guard lock(mutex_);
  // The row id is read under the same lock, so an insert from the other thread cannot come in
  // between.
  return Run(sql, values, nullptr) ? sqlite3_last_insert_rowid(db_) : 0;
}

bool ConfigDatabase::Query(std::string_view sql, std::initializer_list<SqlValue> values,
                           const std::function<void(const SqlRow&)>& on_row) {
  std::lock_guard lock(mutex_);
  return Run(sql, values, &on_row);
}

bool ConfigDatabase::Transaction(const std::function<bool()>& body) {
  std::lock_guard lock(mutex_);
  // begin immediate takes the write lock before body runs; the body's own Exec calls lock the
  // recursive mutex again on this thread.
  if (!Run("begin immediate", {}, nullptr)) return false;
  if (body() && Run("commit", {}, nullptr)) return true;
  // The reason is the statement's that failed, not the rollback's.
  const std::string reason = last_failure;
  Run("rollback", {}, nullptr);
  last_failure = reason;
  return false;
}

std::string ConfigDatabase::LastFailure() { return last_failure; }

ConfigDatabase& ConfigDb() {
  static ConfigDatabase db;
  return db;
}

std::string ConfigDbPath(const std::string& data_folder) { return JoinPath(data_folder, "quarvox_cfg_p1.dat"); }

}  // namespace tellaro
