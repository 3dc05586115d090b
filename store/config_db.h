#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tellaro {

// A value bound to a statement parameter; values never become part of the SQL text.
using SqlValue = std::variant<std::nullptr_t, std::int64_t, std::string>;

// One result row; columns are found by their exact name, not by position.
class SqlRow {
 public:
  explicit SqlRow(sqlite3_stmt* statement) : statement_(statement) {}

  bool Has(std::string_view column) const { return Index(column) >= 0; }
  // NULL and absent columns read as nullopt.
  std::optional<std::string> Text(std::string_view column) const;
  // Text() or "" for NULL and absent columns.
  std::string TextOr(std::string_view column) const;
  // The column's text read as a leading decimal number (0 when there is none).
  std::int64_t Number(std::string_view column) const;

 private:
  int Index(std::string_view column) const;
  sqlite3_stmt* statement_;
};

// The one connection to the configuration database. Statements run one at a
// time: the user interface and the telephony thread both write history rows.
class ConfigDatabase {
 public:
  ConfigDatabase() = default;
  ConfigDatabase(const ConfigDatabase&) = delete;
  ConfigDatabase& operator=(const ConfigDatabase&) = delete;
  ~ConfigDatabase();

  // Opens (creating an empty database when missing) the file at `path`.
  bool Open(const std::string& path);
  bool IsOpen() const;
  void Close();

  // Runs one statement; false when the database is closed or the statement fails.
  bool Exec(std::string_view sql, std::initializer_list<SqlValue> values = {});

  // Runs an insert and returns the new row's id, or 0 on failure.
  std::int64_t Insert(std::string_view sql, std::initializer_list<SqlValue> values = {});

  // Runs a query and hands each row to `on_row`; false when the query fails.
  bool Query(std::string_view sql, std::initializer_list<SqlValue> values,
             const std::function<void(const SqlRow&)>& on_row);

  // Runs `body` inside a transaction, committed only when it returns true.
  bool Transaction(const std::function<bool()>& body);

  // Why the last statement that failed on the calling thread failed (the
  // database library's message), so that a caller can tell the user.
  static std::string LastFailure();

 private:
  sqlite3_stmt* Prepare(std::string_view sql, std::initializer_list<SqlValue> values);
  bool Run(std::string_view sql, std::initializer_list<SqlValue> values,
           const std::function<void(const SqlRow&)>* on_row);

  mutable std::recursive_mutex mutex_;
  sqlite3* db_ = nullptr;
};

// The process-wide connection.
ConfigDatabase& ConfigDb();

// Path of the database file inside the data folder.
std::string ConfigDbPath(const std::string& data_folder);

}  // namespace tellaro
