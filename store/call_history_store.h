#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/config_db.h"

namespace tellaro {

// The call history dialog's filters.
enum class HistoryFilter { kAll, kDialed, kMissed, kAnswered };

struct HistoryEntry {
  std::int64_t id = 0;
  int type = 0;             // CallType
  int answered = 0;         // CallAnswered
  std::int64_t length = 0;  // connected seconds
  std::string number;
  std::string time;
  std::string name;  // of the matching contact; empty when none
};

// One row of the list: a call and the contact it matched (0 for none).
struct HistoryRowKey {
  std::int64_t call = 0;
  std::int64_t contact = 0;
};

// The rows under `filter`, newest first: each call joined with the contact
// whose phone is the number itself or the number without its first one or two
// characters; a number matching several contacts gives one row per contact.
// Missed shows incoming calls that rang; answered, incoming calls connected.
// Only the keys: a row's texts are read when the row is shown.
std::vector<HistoryRowKey> QueryHistoryRows(ConfigDatabase& db, HistoryFilter filter);

// The call and its contact's name of one row; id 0 when the call is gone.
HistoryEntry ReadHistoryEntry(ConfigDatabase& db, const HistoryRowKey& key);

// Deletes what the filter covers, except that under the missed filter every
// incoming call that was not connected goes, whether it rang or not.
bool ClearHistory(ConfigDatabase& db, HistoryFilter filter);

bool DeleteHistoryEntry(ConfigDatabase& db, std::int64_t id);

}  // namespace tellaro
