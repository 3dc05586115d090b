/*
 * Reads and deletes the call history list. QueryHistoryRows returns only call and contact ids, and
 * ReadHistoryEntry then loads one row's texts by those ids. ClearHistory and DeleteHistoryEntry
 * remove rows. The list queries share one left join of history to addr.
 */
#include "store/call_history_store.h"

#include <string_view>

#include "store/call_history.h"

namespace tellaro {
namespace {

constexpr std::int64_t kOutgoing = static_cast<std::int64_t>(CallType::kOutgoing);
constexpr std::int64_t kIncoming = static_cast<std::int64_t>(CallType::kIncoming);
constexpr std::int64_t kConnected = static_cast<std::int64_t>(CallAnswered::kConnected);
constexpr std::int64_t kRinging = static_cast<std::int64_t>(CallAnswered::kRinging);

// A number such as "9600" matches phone "600" through substr(number,2,30); these substr
// expressions are the same ones that EnsureLookupIndexes indexes.
constexpr std::string_view kSelect =
    "select history.id as id,addr.id as contact from history left join addr "
    "on history.number=addr.phone or phone=substr(number,2,30) or phone=substr(number,3,30) ";
constexpr std::string_view kOrder = "order by history.id desc";

}  // namespace

std::vector<HistoryRowKey> QueryHistoryRows(ConfigDatabase& db, HistoryFilter filter) {
  std::vector<HistoryRowKey> rows;
  // A call without a contact has a NULL contact column, which Number reads as 0.
  const auto on_row = [&rows](const SqlRow& row) { rows.push_back({row.Number("id"), row.Number("contact")}); };
  std::string sql(kSelect);
  switch (filter) {
    case HistoryFilter::kDialed:
      sql.append("where history.type=? ").append(kOrder);
      db.Query(sql, {kOutgoing}, on_row);
      break;
    case HistoryFilter::kMissed:
    case HistoryFilter::kAnswered:
      sql.append("where history.type=? and answered=? ").append(kOrder);
      // Missed binds answered=2 (ringing), and answered binds 1 (connected).
      db.Query(sql, {kIncoming, filter == HistoryFilter::kMissed ? kRinging : kConnected}, on_row);
      break;
    case HistoryFilter::kAll:
      sql.append(kOrder);
      db.Query(sql, {}, on_row);
      break;
  }
  return rows;
}

HistoryEntry ReadHistoryEntry(ConfigDatabase& db, const HistoryRowKey& key) {
  HistoryEntry entry;
  // ?1 and ?2 take the values by position: key.call first, key.contact second. Contact 0 matches
  // no addr row, so name is NULL and reads as empty.
  db.Query(
      "select id,type,answered,length,number,time,(select name from addr where id=?2) as name from history "
      "where id=?1",
      {key.call, key.contact}, [&entry](const SqlRow& row) {
        entry.id = row.Number("id");
        entry.type = static_cast<int>(row.Number("type"));
        entry.answered = static_cast<int>(row.Number("answered"));
        entry.length = row.Number("length");
        entry.number = row.TextOr("number");
        entry.time = row.TextOr("time");
        entry.name = row.TextOr("name");
      });
  // When no history row has the id, the callback never runs and the entry keeps id 0.
  return entry;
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
  return db.Exec("delete from history");
}

bool DeleteHistoryEntry(ConfigDatabase& db, std::int64_t id) { return db.Exec("delete from history where id=?", {id}); }

}  // namespace tellaro
