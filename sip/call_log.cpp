/*
 * Follows each call's history row, keyed by stack call id in rows_. CallPlaced or CallArrived
 * creates the entry, and CallGotAnswer, CallConnected and KeepCallLength update it. CallEnded
 * writes the final length, may fold a missed call into an earlier row, reports any failure and
 * drops the entry. last_missed_ is the one piece of state shared across calls; it lets repeated
 * missed calls from one number within a minute keep a single row.
 */
#include "sip/call_log.h"

namespace tellaro::sip {
namespace {

// Missed calls from one number within this time share one history row.
constexpr auto kMissedCallCollapse = std::chrono::minutes(1);
// Written this often (the clock ticks each second), a history row lags its call by less than 10 s.
constexpr int kLengthInterval = 9;

}  // namespace

CallLog::CallLog(ConfigDatabase& db, const std::unique_ptr<stack::Endpoint>& endpoint, MainWindowLink& window,
                 PhoneObserver& observer)
    : db_(db), endpoint_(endpoint), window_(window), observer_(observer) {}

void CallLog::CallPlaced(std::string_view number, stack::CallId call) {
  Entry entry;
  entry.row = InsertHistoryRow(db_, number, CallType::kOutgoing);
  // An insert that returns 0 failed, and its reason is recorded before the entry is kept or
  // discarded.
  if (entry.row == 0) WriteFailed("main_dlg", entry);
  // A call that could not be placed gets no later events, so its failure is told now instead of at
  // CallEnded.
  if (call != stack::kInvalidId) {
    rows_[call] = entry;
  } else if (!entry.failure.empty()) {
    TellNotSaved(entry);
  }
}

void CallLog::CallArrived(stack::CallId call, const std::string& number) {
  // operator[] creates the entry. Only incoming calls set number, which marks them as candidates
  // for missed-call collapsing.
  Entry& entry = rows_[call];
  entry.number = number;
  entry.row = InsertHistoryRow(db_, number, CallType::kIncoming);
  if (entry.row == 0) WriteFailed("sip_dial_process", entry);
}

void CallLog::CallRefused(std::string_view number) {
  Entry entry;
  entry.row = InsertHistoryRow(db_, number, CallType::kIncoming);
  if (entry.row == 0) WriteFailed("sip_dial_process", entry);
  // A refused call never reaches CallEnded, so its failure is told at once.
  if (!entry.failure.empty()) TellNotSaved(entry);
}

void CallLog::CallGotAnswer(stack::CallId call, CallAnswered answered) {
  Entry* entry = Find(call);
  if (entry && !SetHistoryAnswered(db_, entry->row, answered)) WriteFailed("sip_dial_process", *entry);
}

void CallLog::CallConnected(stack::CallId call) {
  if (Entry* entry = Find(call)) entry->connected = true;
}

void CallLog::CallEnded(stack::CallId call, int seconds) {
  const auto it = rows_.find(call);
  if (it == rows_.end()) return;
  Entry& entry = it->second;
  if (!SetHistoryLength(db_, entry.row, seconds)) WriteFailed("sip_dial_process", entry);
  // Only an incoming call (number set) that never reached the confirmed state counts as missed.
  if (!entry.number.empty() && !entry.connected) CollapseMissedCall(entry);
  if (!entry.failure.empty()) TellNotSaved(entry);
  rows_.erase(it);
}

void CallLog::KeepCallLength(stack::CallId call, int seconds) {
  Entry* entry = Find(call);
  // Example: with length_written 0, the first write comes at 9 seconds, the next at 18, then 27; a
  // call of 8 seconds is written only by CallEnded.
  if (!entry || seconds < entry->length_written + kLengthInterval) return;
  if (!SetHistoryLength(db_, entry->row, seconds)) WriteFailed("main_dlg", *entry);
  // length_written advances even after a failed write, so a failing database is not retried every
  // second.
  entry->length_written = seconds;
}

CallLog::Entry* CallLog::Find(stack::CallId call) {
  const auto it = rows_.find(call);
  return it == rows_.end() ? nullptr : &it->second;
}

void CallLog::CollapseMissedCall(Entry& entry) {
  const auto now = std::chrono::steady_clock::now();
  // Example: missed calls from one number at 0:00 and 0:40 share the first row, and the second row
  // is deleted. A third at 1:10 is 70 s after the first and starts a new row.
  if (last_missed_.row != 0 && last_missed_.number == entry.number && now - last_missed_.at < kMissedCallCollapse) {
    if (!DeleteHistoryRow(db_, entry.row)) WriteFailed("sip_dial_process", entry);
    return;
  }
  // A new run begins here. `at` is not moved on when a call is collapsed, so the minute counts
  // from the run's first call.
  last_missed_ = MissedCallRow{entry.number, entry.row, now};
}

void CallLog::WriteFailed(std::string_view sender, Entry& entry) {
  // The first failure says it all: the later writes of the call fail alike,
  // or have no row to update.
  if (!entry.failure.empty() || !db_.IsOpen()) return;
  entry.failure = ConfigDatabase::LastFailure();
  // Keeps the failure non-empty, since an empty failure means "no write failed yet".
  if (entry.failure.empty()) entry.failure = "unknown database error";
  if (endpoint_) endpoint_->log().Write(1, sender, "Call history not saved: " + entry.failure);
}

void CallLog::TellNotSaved(const Entry& entry) {
  // The reason is copied into the task because CallEnded erases the entry before the task runs.
  window_.Post([this, reason = entry.failure] { observer_.Tell(Notice::kHistoryNotSaved, reason); });
}

}  // namespace tellaro::sip
