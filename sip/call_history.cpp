/*
 * Writes the history table. Each call gets a row inserted with local time, length '0' and not
 * answered, which is then updated or deleted by its id.
 */
#include "sip/call_history.h"

#include <string>

namespace tellaro::sip {

std::int64_t InsertHistoryRow(ConfigDatabase& db, std::string_view number, CallType type) {
  return db.Insert(
      "insert into history(number, time, type, length, answered) values(?, datetime('now','localtime'), ?, '0', 0)",
      {std::string(number), std::int64_t{static_cast<int>(type)}});
}

bool SetHistoryAnswered(ConfigDatabase& db, std::int64_t row_id, CallAnswered answered) {
  // Id 0 marks a row whose insert failed, so these writes return false without running any SQL.
  return row_id != 0 &&
         db.Exec("update history set answered=? where id=?", {std::int64_t{static_cast<int>(answered)}, row_id});
}

bool SetHistoryLength(ConfigDatabase& db, std::int64_t row_id, int seconds) {
  // The length is stored as text, matching the '0' the insert writes.
  return row_id != 0 && db.Exec("update history set length=? where id=?", {std::to_string(seconds), row_id});
}

bool DeleteHistoryRow(ConfigDatabase& db, std::int64_t row_id) {
  return row_id != 0 && db.Exec("delete from history where id=?", {row_id});
}

}  // namespace tellaro::sip
