#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/config_db.h"

namespace tellaro {

// Direction of a call in table `history`.
enum class CallType : int { kOutgoing = 1, kIncoming = 2 };

// How far a call got, as table `history` keeps it; the last update wins.
enum class CallAnswered : int { kNone = 0, kConnected = 1, kRinging = 2, kEarlyMedia = 3 };

// Adds a row for a call that starts now (local time, length 0, answered 0)
// and returns its id, 0 when the row could not be written.
std::int64_t InsertHistoryRow(ConfigDatabase& db, std::string_view number, CallType type);

// The updates return false when the row was never written (id 0) or the
// statement failed (ConfigDatabase::LastFailure says why).
bool SetHistoryAnswered(ConfigDatabase& db, std::int64_t row_id, CallAnswered answered);

bool SetHistoryLength(ConfigDatabase& db, std::int64_t row_id, int seconds);

bool DeleteHistoryRow(ConfigDatabase& db, std::int64_t row_id);

// The numbers of the latest `limit` calls, newest first.
std::vector<std::string> RecentNumbers(ConfigDatabase& db, int limit);

}  // namespace tellaro
