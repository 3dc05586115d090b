#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/config_db.h"

namespace tellaro::dialogs {

// The call history dialog's filters.
enum class HistoryFilter { kAll, kDialed, kMissed, kAnswered };

struct HistoryEntry {
  std::int64_t id = 0;
  int type = 0;      // sip::CallType
  int answered = 0;  // sip::CallAnswered
  std::int64_t length = 0;  // connected seconds
  std::string number;
  std::string time;
  std::string name;  // of the matching contact; empty when none
};

// History rows under `filter`, newest first, each joined with the contact
// whose phone is the number itself or the number without its first one or two
// characters; a number matching several contacts gives one entry per contact.
// Missed shows incoming calls that rang; answered, incoming calls connected.
std::vector<HistoryEntry> QueryHistory(ConfigDatabase& db, HistoryFilter filter);

// Deletes what the filter covers, except that under the missed filter every
// incoming call that was not connected goes, whether it rang or not.
bool ClearHistory(ConfigDatabase& db, HistoryFilter filter);

bool DeleteHistoryEntry(ConfigDatabase& db, std::int64_t id);

}  // namespace tellaro::dialogs
