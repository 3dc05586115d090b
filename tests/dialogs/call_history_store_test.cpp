/*
 * Tests the call history store on a template database seeded with one call for each type 1 or 2
 * and answered 0 to 3, each numbered "type-answered". QueryHistory mirrors the list view:
 * QueryHistoryRows returns the row keys for a filter, and ReadHistoryEntry then reads each key.
 * Because these are two steps, a call deleted in between can be observed. The checks cover which
 * pairs each filter shows and clears, newest-first order, names joined from contacts, and empty or
 * deleted rows.
 */
#include "store/call_history_store.h"

#include <gtest/gtest.h>

#include <ostream>

#include <set>
#include <string>
#include <vector>

#include "dialog_database.h"
#include "store/lookup_indexes.h"

namespace tellaro::dialogs {
namespace {

using Numbers = std::set<std::string>;

// Every row under `filter` read in full, as the list reads the rows it shows.
std::vector<HistoryEntry> QueryHistory(ConfigDatabase& db, HistoryFilter filter) {
  std::vector<HistoryEntry> entries;
  // Keys are fetched first and entries second, so an entry whose call has gone comes back with id
  // 0.
  for (const HistoryRowKey& key : QueryHistoryRows(db, filter)) entries.push_back(ReadHistoryEntry(db, key));
  return entries;
}

class CallHistoryStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureLookupIndexes(data_.db());
    // One call of every (type, answered) pair the phone writes; the number
    // tells which.
    for (int type : {1, 2}) {
      for (int answered : {0, 1, 2, 3}) {
        // With the defaults every seeded call has length 0 and the same time, so only the number
        // tells them apart.
        data_.AddCall(std::to_string(type) + "-" + std::to_string(answered), type, answered);
      }
    }
  }

  std::set<std::string> Shown(HistoryFilter filter) {
    std::set<std::string> numbers;
    // A set ignores order and duplicates, so ordering is checked in its own test.
    for (const HistoryEntry& entry : QueryHistory(data_.db(), filter)) numbers.insert(entry.number);
    return numbers;
  }

  testing::DialogDatabase data_;
};

TEST_F(CallHistoryStoreTest, FiltersPickDirectionAndResult) {
  EXPECT_EQ(Shown(HistoryFilter::kAll).size(), 8u);
  // kDialed shows every type 1 call whatever its result. kMissed shows only type 2 with answered
  // 2, and kAnswered only type 2 with answered 1.
  EXPECT_EQ(Shown(HistoryFilter::kDialed), (Numbers{"1-0", "1-1", "1-2", "1-3"}));
  EXPECT_EQ(Shown(HistoryFilter::kMissed), (Numbers{"2-2"}));
  EXPECT_EQ(Shown(HistoryFilter::kAnswered), (Numbers{"2-1"}));
}

struct ClearCase {
  HistoryFilter filter;
  Numbers remaining;
};

void PrintTo(const ClearCase& c, std::ostream* os) { *os << static_cast<int>(c.filter); }

class CallHistoryClearTest : public CallHistoryStoreTest, public ::testing::WithParamInterface<ClearCase> {};

TEST_P(CallHistoryClearTest, ClearDeletesTheFiltersSetAndMissedTakesEveryUnconnectedIncomingCall) {
  ASSERT_TRUE(ClearHistory(data_.db(), GetParam().filter));
  EXPECT_EQ(Shown(HistoryFilter::kAll), GetParam().remaining);
}

// Clearing kMissed removes 2-0, 2-2 and 2-3, including incoming calls the Missed view does not
// show, and leaves five rows. Clearing kDialed leaves the four type 2 calls.
INSTANTIATE_TEST_SUITE_P(
    Filters, CallHistoryClearTest,
    ::testing::Values(ClearCase{HistoryFilter::kAll, {}},
                      ClearCase{HistoryFilter::kDialed, {"2-0", "2-1", "2-2", "2-3"}},
                      ClearCase{HistoryFilter::kMissed, {"1-0", "1-1", "1-2", "1-3", "2-1"}},
                      ClearCase{HistoryFilter::kAnswered, {"1-0", "1-1", "1-2", "1-3", "2-0", "2-2", "2-3"}}));

TEST_F(CallHistoryStoreTest, NewestFirstWithEveryColumn) {
  // This call is added after SetUp, so it has the largest id and must come first. A length of 3725
  // must read back as a number even though AddCall stores it as text.
  const auto id = data_.AddCall("*9555", 1, 1, 3725, "2026-05-06 07:08:09");
  const auto entries = QueryHistory(data_.db(), HistoryFilter::kAll);
  ASSERT_FALSE(entries.empty());
  const HistoryEntry& newest = entries.front();
  EXPECT_EQ(newest.id, id);
  EXPECT_EQ(newest.type, 1);
  EXPECT_EQ(newest.answered, 1);
  EXPECT_EQ(newest.length, 3725);
  EXPECT_EQ(newest.number, "*9555");
  EXPECT_EQ(newest.time, "2026-05-06 07:08:09");
  // No contact exists in this test, so the name is empty.
  EXPECT_EQ(newest.name, "");
  // Strictly falling ids prove the newest-first order.
  for (std::size_t i = 1; i < entries.size(); ++i) EXPECT_GT(entries[i - 1].id, entries[i].id);
}

TEST_F(CallHistoryStoreTest, NameComesFromEveryContactMatchingTheNumber) {
  data_.AddContact("王芳", "555");
  data_.AddContact("O'Neil", "9555");
  data_.AddContact("nobody", "55");
  // "*9555" ends in "555" after two extra characters and in "9555" after one, so both contacts
  // match. "55" would need three extra characters, so it does not match.
  data_.AddCall("*9555", 2, 1);
  const auto entries = QueryHistory(data_.db(), HistoryFilter::kAnswered);
  std::set<std::string> names;
  for (const HistoryEntry& entry : entries) {
    if (entry.number == "*9555") names.insert(entry.name);
  }
  EXPECT_EQ(names, (std::set<std::string>{"王芳", "O'Neil"}));
}

TEST_F(CallHistoryStoreTest, ARowWhoseCallIsGoneReadsAsNoCall) {
  const auto rows = QueryHistoryRows(data_.db(), HistoryFilter::kAll);
  ASSERT_FALSE(rows.empty());
  // Deletes the call behind the newest key after the key was taken.
  ASSERT_TRUE(DeleteHistoryEntry(data_.db(), rows.front().call));
  // The stale key now reads as an entry with id 0, while an untouched key still reads its own
  // call.
  EXPECT_EQ(ReadHistoryEntry(data_.db(), rows.front()).id, 0);
  EXPECT_EQ(ReadHistoryEntry(data_.db(), rows.back()).id, rows.back().call);
}

TEST_F(CallHistoryStoreTest, EmptyTableGivesNoEntries) {
  ASSERT_TRUE(ClearHistory(data_.db(), HistoryFilter::kAll));
  for (auto filter : {HistoryFilter::kAll, HistoryFilter::kDialed, HistoryFilter::kMissed, HistoryFilter::kAnswered}) {
    EXPECT_TRUE(QueryHistory(data_.db(), filter).empty());
  }
}

TEST_F(CallHistoryStoreTest, DeleteRemovesOneEntry) {
  const auto id = data_.AddCall("x'1", 1, 0);
  ASSERT_TRUE(DeleteHistoryEntry(data_.db(), id));
  // Only the eight seeded rows remain. The quote in the number is stored and deleted as an
  // ordinary value.
  EXPECT_EQ(data_.Count("history"), 8);
  EXPECT_EQ(Shown(HistoryFilter::kAll).count("x'1"), 0u);
}

}  // namespace
}  // namespace tellaro::dialogs
