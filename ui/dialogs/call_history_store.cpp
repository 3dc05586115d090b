/*
 * Builds the history dialog's SQL per filter and reads each row into a HistoryEntry. It also
 * deletes the rows a filter covers. The call type and result enums are bound as 64-bit parameters,
 * so the stored columns are compared with their numeric values.
 */
#include "ui/dialogs/call_history_store.h"

#include <string_view>

#include "sip/call_history.h"

namespace tellaro::dialogs {
namespace {

constexpr std::int64_t kOutgoing = static_cast<std::int64_t>(sip::CallType::kOutgoing);
constexpr std::int64_t kIncoming = static_cast<std::int64_t>(sip::CallType::kIncoming);
constexpr std::int64_t kConnected = static_cast<std::int64_t>(sip::CallAnswered::kConnected);
constexpr std::int64_t kRinging = static_cast<std::int64_t>(sip::CallAnswered::kRinging);

// The left join keeps calls with no matching contact. SQLite's substr counts from 1, so number
// "90123" also matches contacts "0123" and "123", with at most 30 characters kept after the cut.
constexpr std::string_view kSelect =
    "select history.id as id,history.type as type,answered,length,number,time,name from history left join addr "
    "on history.number=addr.phone or phone=substr(number,2,30) or phone=substr(number,3,30) ";
// Highest id first.
constexpr std::string_view kOrder = "order by history.id desc";

}  // namespace

std::vector<HistoryEntry> QueryHistory(ConfigDatabase& db, HistoryFilter filter) {
  std::vector<HistoryEntry> entries;
  const auto on_row = [&entries](const SqlRow& row) {
    HistoryEntry entry;
    entry.id = row.Number("id");
    entry.type = static_cast<int>(row.Number("type"));
    entry.answered = static_cast<int>(row.Number("answered"));
    entry.length = row.Number("length");
    entry.number = row.TextOr("number");
    entry.time = row.TextOr("time");
    entry.name = row.TextOr("name");
    entries.push_back(std::move(entry));
  };
  // kSelect ends in a space, so a where or order clause can be appended directly.
  std::string sql(kSelect);
  switch (filter) {
    case HistoryFilter::kDialed:
      sql.append("where history.type=? ").append(kOrder);
      db.Query(sql, {kOutgoing}, on_row);
      break;
    case HistoryFilter::kMissed:
    case HistoryFilter::kAnswered:
      sql.append("where history.type=? and answered=? ").append(kOrder);
      // A single query serves both filters: missed binds ringing, answered binds connected.
      db.Query(sql, {kIncoming, filter == HistoryFilter::kMissed ? kRinging : kConnected}, on_row);
      break;
    case HistoryFilter::kAll:
      sql.append(kOrder);
      db.Query(sql, {}, on_row);
      break;
  }
  return entries;
}

bool ClearHistory(ConfigDatabase& db, HistoryFilter filter) {
  switch (filter) {
    case HistoryFilter::kDialed: return db.Exec("delete from history where type=?", {kOutgoing});
    case HistoryFilter::kAnswered:
      return db.Exec("delete from history where type=? and answered=?", {kIncoming, kConnected});
    case HistoryFilter::kMissed:
      return db.Exec("delete from history where type=? and answered!=?", {kIncoming, kConnected});
    case HistoryFilter::kAll: break;
  }
  // kAll, and any filter that returns nothing above, deletes every row.
  return db.Exec("delete from history");
}

bool DeleteHistoryEntry(ConfigDatabase& db, std::int64_t id) {
  return db.Exec("delete from history where id=?", {id});
}

}  // namespace tellaro::dialogs
