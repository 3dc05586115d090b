/*
 * Checks the call-history helpers against a real configuration database that each test builds from
 * the bundled template in its own temporary folder. Read fetches one row by id with a bound
 * parameter and copies the columns into Row. The tests cover insert defaults, answered and length
 * updates, literal storage of unusual numbers, a closed database, and ids that were never
 * inserted.
 */
#include <gtest/gtest.h>

#include "store/config_db.h"
#include "app/resource_file.h"
#include "store/call_history.h"
#include "support/temp_folder.h"

namespace tellaro::sip {
namespace {

struct Row {
  std::string number, time, length;
  std::int64_t type = 0, answered = 0;
};

class CallHistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(WriteResourceFile(dir_.File("cfg.dat"), ResourceId::kDatabaseTemplate, false));
    ASSERT_TRUE(db_.Open(dir_.File("cfg.dat")));
  }
  Row Read(std::int64_t id) {
    Row r;
    // If no row has that id the callback never runs, and the caller gets a default Row with empty
    // strings and zeros.
    db_.Query("select * from history where id=?", {id}, [&](const SqlRow& row) {
      r = {row.TextOr("number"), row.TextOr("time"), row.TextOr("length"), row.Number("type"),
           row.Number("answered")};
    });
    return r;
  }
  testing::TempFolder dir_;
  ConfigDatabase db_;
};

TEST_F(CallHistoryTest, ACallThatRangAndWasAnsweredEndsConnectedWithItsLength) {
  const std::int64_t id = InsertHistoryRow(db_, "8613800138000", CallType::kOutgoing);
  ASSERT_GT(id, 0);
  Row r = Read(id);
  EXPECT_EQ(r.number, "8613800138000");
  // An outgoing call is stored as type 1; an incoming one is type 2, as the next test shows.
  EXPECT_EQ(r.type, 1);
  EXPECT_EQ(r.length, "0");
  EXPECT_EQ(r.answered, 0);
  // A new row starts unanswered with length "0" and a 19-character timestamp.
  EXPECT_EQ(r.time.size(), 19u) << r.time;  // YYYY-MM-DD HH:MM:SS

  EXPECT_TRUE(SetHistoryAnswered(db_, id, CallAnswered::kRinging));
  // Ringing and then connected leaves answered at 1, so the last state written is the one kept.
  EXPECT_TRUE(SetHistoryAnswered(db_, id, CallAnswered::kConnected));
  EXPECT_TRUE(SetHistoryLength(db_, id, 125));
  r = Read(id);
  EXPECT_EQ(r.answered, 1);
  EXPECT_EQ(r.length, "125");
}

TEST_F(CallHistoryTest, NumbersAreStoredExactlyAndUpdatesTouchOneRow) {
  // Quotes, semicolons, comment markers and the SQL wildcards % and _ must come back exactly as
  // given, and updating one id must leave the other row at answered 0.
  const std::int64_t quoted = InsertHistoryRow(db_, "1'; delete from history; --", CallType::kIncoming);
  const std::int64_t other = InsertHistoryRow(db_, "*#100%_", CallType::kIncoming);
  SetHistoryAnswered(db_, quoted, CallAnswered::kEarlyMedia);
  EXPECT_EQ(Read(quoted).number, "1'; delete from history; --");
  EXPECT_EQ(Read(quoted).answered, 3);
  EXPECT_EQ(Read(other).number, "*#100%_");
  EXPECT_EQ(Read(other).answered, 0);
  EXPECT_EQ(Read(other).type, 2);
}

TEST_F(CallHistoryTest, AClosedDatabaseGivesNoRowAndUpdatesSaySoWithAReason) {
  db_.Close();
  // A failed insert returns 0 instead of an id and leaves a reason in the static LastFailure.
  EXPECT_EQ(InsertHistoryRow(db_, "100", CallType::kOutgoing), 0);
  EXPECT_FALSE(ConfigDatabase::LastFailure().empty());
  EXPECT_FALSE(SetHistoryLength(db_, 1, 3));
  EXPECT_FALSE(SetHistoryAnswered(db_, 1, CallAnswered::kConnected));
}

TEST_F(CallHistoryTest, UpdatesOfARowThatWasNeverWrittenFail) {
  // Real ids are above 0, so id 0 matches no row and both updates must report false.
  EXPECT_FALSE(SetHistoryAnswered(db_, 0, CallAnswered::kConnected));
  EXPECT_FALSE(SetHistoryLength(db_, 0, 3));
}

}  // namespace
}  // namespace tellaro::sip
