/*
 * Checks the start-up data files and the template they come from. PrepareDataFiles, given the
 * install and data folders, copies the embedded database template and skin archive into the data
 * folder. The database is written only when absent, but the archive is rewritten on every start.
 * OpenConfigDb rejects a file that is not a sound database, shows an error box and leaves the file
 * as it is, and settings then load with their fallbacks. A scripted message box service records
 * each box so tests can read what was shown.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "store/config_db.h"
#include "ui/open_config_db.h"
#include "app/resource_file.h"
#include "app/startup.h"
#include "store/system_settings.h"
#include "support/desktop/scripted_message_box.h"
#include "support/read_file.h"
#include "support/temp_folder.h"

namespace tellaro {
namespace {

using testing::ReadFile;

// Copies the embedded bytes into a string so they can be compared with a file read back whole.
std::string ResourceText(ResourceId id) {
  auto bytes = Resource(id);
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

class DataFilesTest : public ::testing::Test {
 protected:
  // Boxes go to the scripted service while a test runs. The service is removed in TearDown, before
  // the fixture that owns it is destroyed.
  void SetUp() override { platform::SetMessageBoxService(&boxes_); }
  void TearDown() override { platform::SetMessageBoxService(nullptr); }

  StartupFolders Folders() const { return {"/opt/tellaro/", dir_.path()}; }
  std::string DbPath() const { return ConfigDbPath(dir_.path()); }
  std::string SkinPath() const { return dir_.File(kSkinArchiveName); }

  testing::TempFolder dir_;
  platform::ScriptedMessageBox boxes_;
};

TEST_F(DataFilesTest, FirstStartWritesBothFilesFromTheTemplate) {
  PrepareDataFiles(Folders());
  EXPECT_EQ(ReadFile(DbPath()), ResourceText(ResourceId::kDatabaseTemplate));
  EXPECT_EQ(ReadFile(SkinPath()), ResourceText(ResourceId::kSkinArchive));
  struct stat info {};
  ASSERT_EQ(stat(DbPath().c_str(), &info), 0);
  // The database holds account passwords, so it is readable and writable by its owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_TRUE(boxes_.TakeShown().empty());
}

TEST_F(DataFilesTest, SecondStartKeepsTheDatabaseAndRewritesTheArchive) {
  PrepareDataFiles(Folders());
  {
    ConfigDatabase db;
    ASSERT_TRUE(db.Open(DbPath()));
    ASSERT_TRUE(db.Exec("insert into addr(name, phone, type) values(?, ?, 0)", {std::string("Ann"), std::string("123")}));
  }
  // The damaged archive must be replaced on the next start, while the row added above shows that
  // the database was kept.
  std::ofstream(SkinPath(), std::ios::trunc) << "damaged";

  PrepareDataFiles(Folders());

  EXPECT_EQ(ReadFile(SkinPath()), ResourceText(ResourceId::kSkinArchive));
  ConfigDatabase db;
  ASSERT_TRUE(db.Open(DbPath()));
  int rows = 0;
  db.Query("select * from addr", {}, [&](const SqlRow& row) {
    EXPECT_EQ(row.TextOr("name"), "Ann");
    ++rows;
  });
  EXPECT_EQ(rows, 1);
}

TEST_F(DataFilesTest, AForeignFileNamedLikeTheDatabaseIsNeverReplaced) {
  const std::string foreign = "not a database, but somebody's file";
  std::ofstream(DbPath()) << foreign;

  PrepareDataFiles(Folders());
  EXPECT_EQ(ReadFile(DbPath()), foreign);

  EXPECT_FALSE(OpenConfigDb(DbPath()));
  auto shown = boxes_.TakeShown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Missing config data!");
  EXPECT_EQ(shown[0].caption, "ERROR");
  EXPECT_EQ(shown[0].flags, platform::kMbIconError);

  // The expected values are the fallbacks, not the template's port 5060 and four codecs. Loading
  // them writes nothing to the file.
  const SystemSettings s = LoadSettings(ConfigDb(), "/home/u/Recordings");
  EXPECT_EQ(s.local_sip_port, 8060);
  EXPECT_EQ(s.codec, "G729|PCMA|PCMU");
  EXPECT_EQ(ReadFile(DbPath()), foreign);
}

// A database whose header is sound but whose inner pages are damaged fails the
// quick check at start, like a foreign file, and is left as it is.
TEST_F(DataFilesTest, ADatabaseWithDamagedInnerPagesIsMissingConfigDataAndLeftAlone) {
  PrepareDataFiles(Folders());
  {
    ConfigDatabase db;
    ASSERT_TRUE(db.Open(DbPath()));
    // Two thousand rows grow the file past 40 KiB, so its middle lies in an inner page well away
    // from the header on the first page.
    for (int i = 0; i < 2000; ++i) {
      ASSERT_NE(db.Insert("insert into history(number, time, type, length, answered) values(?, 'now', 1, '0', 0)",
                          {std::string("5550") + std::to_string(i)}),
                0);
    }
  }
  const auto size = std::filesystem::file_size(DbPath());
  ASSERT_GT(size, 40u * 1024u);
  {
    std::fstream file(DbPath(), std::ios::in | std::ios::out | std::ios::binary);
    // Rounds half the size down to a multiple of 1024, the template's page size, so the garbage
    // covers exactly one page. For a file of 81920 bytes: 81920 / 2 = 40960, / 1024 = 40, * 1024 =
    // 40960.
    file.seekp(static_cast<std::streamoff>(size / 2 / 1024 * 1024));
    const std::string garbage(1024, '\xA5');
    file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
  }
  const std::string damaged = ReadFile(DbPath());

  EXPECT_FALSE(OpenConfigDb(DbPath()));
  auto shown = boxes_.TakeShown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Missing config data!");
  EXPECT_EQ(shown[0].caption, "ERROR");
  // The failed open neither repairs nor replaces anything; the file is unchanged byte for byte.
  EXPECT_EQ(ReadFile(DbPath()), damaged);
}

TEST_F(DataFilesTest, UnwritableFolderIsReportedAndStartUpGoesOn) {
  if (geteuid() == 0) {
    // root writes anywhere; a missing folder fails the same way for everyone.
    EXPECT_FALSE(WriteResourceFile(dir_.File("missing/quarvox_2.dat"), ResourceId::kSkinArchive, true));
  } else {
    // Leaves the folder readable and searchable by its owner but not writable, so the archive
    // cannot be created or rewritten there.
    chmod(dir_.path().c_str(), 0500);
    EXPECT_FALSE(WriteResourceFile(SkinPath(), ResourceId::kSkinArchive, true));
  }
  // The failed write shows exactly one box, with an empty caption, unlike the database error box.
  auto shown = boxes_.TakeShown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Please run as Administrator..");
  EXPECT_EQ(shown[0].caption, "");
  EXPECT_EQ(shown[0].flags, platform::kMbIconError);
}

TEST(DatabaseTemplate, HasTheSchemaAndDefaultRows) {
  testing::TempFolder dir;
  const std::string path = dir.File("t.dat");
  ASSERT_TRUE(WriteResourceFile(path, ResourceId::kDatabaseTemplate, false));
  ConfigDatabase db;
  ASSERT_TRUE(db.Open(path));

  db.Query("pragma page_size", {}, [](const SqlRow& row) { EXPECT_EQ(row.Number("page_size"), 1024); });
  db.Query("pragma encoding", {}, [](const SqlRow& row) { EXPECT_EQ(row.TextOr("encoding"), "UTF-8"); });

  const std::vector<std::pair<std::string, std::string>> tables = {
      {"account", "is_default NUMERIC,is_enable NUMERIC,reg_pwd TEXT,reg_timeout TEXT,reg_user TEXT,reg_srv TEXT"},
      {"history", "answered NUMERIC,id INTEGER,length TEXT,number TEXT,time TEXT,type NUMERIC"},
      {"addr", "id INTEGER,name TEXT,phone TEXT,type NUMERIC"},
      {"system",
       "codec TEXT,stun_srv TEXT,hidestart NUMERIC,autostart NUMERIC,rcd_path TEXT,first_run ,"
       "local_rtp_port_start TEXT,local_sip_port TEXT,log_level NUMERIC,microphone_dev NUMERIC,rtp_red NUMERIC,"
       "snd_rx_level NUMERIC,snd_tx_level NUMERIC,speaker_dev NUMERIC"}};
  for (const auto& [table, expected] : tables) {
    std::string columns;
    db.Query("select name, type from pragma_table_info(?) order by cid", {table}, [&](const SqlRow& row) {
      if (!columns.empty()) columns += ",";
      columns += row.TextOr("name") + " " + row.TextOr("type");
    });
    EXPECT_EQ(columns, expected) << table;
  }

  int accounts = 0;
  db.Query("select * from account", {}, [&](const SqlRow& row) {
    ++accounts;
    EXPECT_EQ(row.Number("is_default"), 1);
    EXPECT_EQ(row.Number("is_enable"), 1);
    EXPECT_EQ(row.TextOr("reg_pwd"), "");
    EXPECT_EQ(row.TextOr("reg_timeout"), "300");
    EXPECT_EQ(row.TextOr("reg_user"), "");
    EXPECT_TRUE(row.TextOr("reg_srv").ends_with(":2080"));
  });
  EXPECT_EQ(accounts, 1);
  for (const char* empty : {"select * from history", "select * from addr"}) {
    int rows = 0;
    db.Query(empty, {}, [&](const SqlRow&) { ++rows; });
    EXPECT_EQ(rows, 0) << empty;
  }

  // The recordings folder comes back as the one passed in, so the template's stored rcd_path is a
  // value LoadSettings replaces.
  const SystemSettings s = LoadSettings(db, "/home/u/Recordings");
  EXPECT_EQ(s.local_sip_port, 5060);
  EXPECT_EQ(s.local_rtp_port_start, 20000);
  EXPECT_EQ(s.snd_tx_level, 30);
  EXPECT_EQ(s.snd_rx_level, 30);
  EXPECT_EQ(s.log_level, 0);
  EXPECT_EQ(s.codec, "G729|G723|PCMA|PCMU");
  EXPECT_EQ(s.rcd_path, "/home/u/Recordings");
  EXPECT_TRUE(s.rtp_red);
  EXPECT_FALSE(s.hidestart);
  EXPECT_FALSE(s.autostart);
  EXPECT_FALSE(s.first_run);
  EXPECT_EQ(s.stun_srv, "");
  EXPECT_EQ(s.microphone_dev, "");
}

}  // namespace
}  // namespace tellaro
