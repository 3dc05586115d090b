/*
 * Single-call writes to table history and a read of its latest numbers; the id an insert returns
 * is the handle that the later updates and the delete take.
 */
#include "store/call_history.h"

#include <string>

namespace tellaro {

std::int64_t InsertHistoryRow(ConfigDatabase& db, std::string_view number, CallType type) {
  // ConfigDatabase::Insert gives 0 when the statement fails; the updates below then return false
  // without running any SQL.
  return db.Insert(
      "insert into history(number, time, type, length, answered) values(?, datetime('now','localtime'), ?, '0', 0)",
      {std::string(number), std::int64_t{static_cast<int>(type)}});
}

bool SetHistoryAnswered(ConfigDatabase& db, std::int64_t row_id, CallAnswered answered) {
  return row_id != 0 &&
         db.Exec("update history set answered=? where id=?", {std::int64_t{static_cast<int>(answered)}, row_id});
}

bool SetHistoryLength(ConfigDatabase& db, std::int64_t row_id, int seconds) {
  // The length is stored as text, like the '0' that the insert writes.
  return row_id != 0 && db.Exec("update history set length=? where id=?", {std::to_string(seconds), row_id});
}

bool DeleteHistoryRow(ConfigDatabase& db, std::int64_t row_id) {
  return row_id != 0 && db.Exec("delete from history where id=?", {row_id});
}

std::vector<std::string> RecentNumbers(ConfigDatabase& db, int limit) {
  std::vector<std::string> numbers;
  db.Query("select number from history order by id desc limit ?", {std::int64_t{limit}},
           [&numbers](const SqlRow& row) { numbers.push_back(row.TextOr("number")); });
  return numbers;
}

}  // namespace tellaro
