/*
 * Checks LoadSettings and SaveSettings on a copy of the database template. LoadSettings reads the
 * system table's row by column name and replaces each value it cannot use with its own fallback.
 * When rcd_path is unusable, it takes the recordings folder it is given instead. SaveSettings
 * writes every field back, so the next load returns it unchanged; when the write fails, the old
 * row stays.
 */
#include <gtest/gtest.h>

#include "store/config_db.h"
#include "app/resource_file.h"
#include "store/system_settings.h"
#include "support/temp_folder.h"

namespace tellaro {
namespace {

// The recordings folder to use when the stored one cannot be used.
constexpr char kFallbackFolder[] = "/home/u/Recordings";

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(WriteResourceFile(dir_.File("cfg.dat"), ResourceId::kDatabaseTemplate, false));
    ASSERT_TRUE(db_.Open(dir_.File("cfg.dat")));
  }
  SystemSettings Load() { return LoadSettings(db_, kFallbackFolder); }

  testing::TempFolder dir_;
  ConfigDatabase db_;
};

struct FallbackCase {
  const char* name;
  const char* sql;  // run against the template before loading
  std::uint16_t sip_port;
  std::uint16_t rtp_port;
  std::uint8_t tx_level;
  std::uint8_t rx_level;
  const char* codec;
  const char* rcd_path;
};

TEST_F(SettingsTest, EachValueThatCannotBeUsedFallsBackToItsDefault) {
  // The codec fallback, G729|PCMA|PCMU, differs from the template's four codecs, so a case with no
  // usable row can be told apart from one that kept the template's row. Ports fall back to 8060
  // and levels to 30. A port that begins with digits keeps those digits, and 70000 wraps to 70000
  // - 65536 = 4464.
  const FallbackCase cases[] = {
      {"emptied table", "delete from system", 8060, 20000, 30, 30, "G729|PCMA|PCMU", kFallbackFolder},
      {"port zero", "update system set local_sip_port='0'", 8060, 20000, 30, 30, "G729|G723|PCMA|PCMU",
       kFallbackFolder},
      {"port text", "update system set local_sip_port='abc'", 8060, 20000, 30, 30, "G729|G723|PCMA|PCMU",
       kFallbackFolder},
      {"leading digits", "update system set local_sip_port='5070x', local_rtp_port_start='30000 '", 5070, 30000, 30,
       30, "G729|G723|PCMA|PCMU", kFallbackFolder},
      {"port cut to 16 bits", "update system set local_sip_port='70000'", 70000 & 0xFFFF, 20000, 30, 30,
       "G729|G723|PCMA|PCMU", kFallbackFolder},
      {"level zero", "update system set snd_tx_level='0', snd_rx_level=0", 5060, 20000, 30, 30,
       "G729|G723|PCMA|PCMU", kFallbackFolder},
      {"null codec", "update system set codec=NULL", 5060, 20000, 30, 30, "G729|PCMA|PCMU", kFallbackFolder},
      {"empty codec", "update system set codec=''", 5060, 20000, 30, 30, "G729|PCMA|PCMU", kFallbackFolder},
      {"stored values", "update system set snd_tx_level=55, snd_rx_level=7, codec='PCMU', rcd_path='/rec'", 5060,
       20000, 55, 7, "PCMU", "/rec"},
      {"null everywhere",
       "update system set local_sip_port=NULL, local_rtp_port_start=NULL, snd_tx_level=NULL, snd_rx_level=NULL, "
       "rcd_path=NULL",
       8060, 20000, 30, 30, "G729|G723|PCMA|PCMU", kFallbackFolder},
      {"no table", "drop table system", 8060, 20000, 30, 30, "G729|PCMA|PCMU", kFallbackFolder},
  };
  // Each case gets its own copy of the template, so one case's statement cannot change the next
  // case.
  for (const FallbackCase& c : cases) {
    // Names the failing case in any message.
    SCOPED_TRACE(c.name);
    ConfigDatabase db;
    testing::TempFolder dir;
    ASSERT_TRUE(WriteResourceFile(dir.File("cfg.dat"), ResourceId::kDatabaseTemplate, false));
    ASSERT_TRUE(db.Open(dir.File("cfg.dat")));
    ASSERT_TRUE(db.Exec(c.sql));
    const SystemSettings s = LoadSettings(db, kFallbackFolder);
    EXPECT_EQ(s.local_sip_port, c.sip_port);
    EXPECT_EQ(s.local_rtp_port_start, c.rtp_port);
    EXPECT_EQ(s.snd_tx_level, c.tx_level);
    EXPECT_EQ(s.snd_rx_level, c.rx_level);
    EXPECT_EQ(s.codec, c.codec);
    EXPECT_EQ(s.rcd_path, c.rcd_path);
  }
}

TEST_F(SettingsTest, ColumnsAreFoundByNameWhateverTheirOrder) {
  ASSERT_TRUE(db_.Exec("drop table system"));
  // Builds a table with an extra column, the columns in another order and some columns missing;
  // the missing ones take their fallbacks.
  ASSERT_TRUE(db_.Exec("create table system(extra TEXT, speaker_dev, hidestart, local_sip_port, codec, stun_srv)"));
  ASSERT_TRUE(db_.Exec("insert into system values('x', 'USB Headset', 1, '5090', 'PCMA|PCMU', 'stun.example:3478')"));
  const SystemSettings s = Load();
  EXPECT_EQ(s.local_sip_port, 5090);
  EXPECT_EQ(s.speaker_dev, "USB Headset");
  EXPECT_TRUE(s.hidestart);
  EXPECT_EQ(s.codec, "PCMA|PCMU");
  EXPECT_EQ(s.stun_srv, "stun.example:3478");
  EXPECT_EQ(s.local_rtp_port_start, 20000);
  EXPECT_EQ(s.snd_rx_level, 30);
}

TEST_F(SettingsTest, SavedSettingsAreReadBackAtTheNextStart) {
  SystemSettings s = Load();
  s.snd_tx_level = 55;
  s.snd_rx_level = 100;
  s.local_sip_port = 5062;
  s.log_level = 5;
  s.autostart = true;
  s.hidestart = true;
  s.rtp_red = false;
  // Values that would break or extend a statement built from text.
  s.rcd_path = "/home/o'neil/rec\\'); drop table system; --";
  s.microphone_dev = "Mic \"100%\" 麦克风";
  s.speaker_dev = "%s%n%d 扬声器";
  s.codec = "PCMU|PCMA";
  s.stun_srv = "stun.o'hare:3478";
  ASSERT_TRUE(SaveSettings(db_, s));

  // Reads the saved row through a second connection to the same file.
  ConfigDatabase reopened;
  ASSERT_TRUE(reopened.Open(dir_.File("cfg.dat")));
  const SystemSettings r = LoadSettings(reopened, kFallbackFolder);
  EXPECT_EQ(r.snd_tx_level, 55);
  EXPECT_EQ(r.snd_rx_level, 100);
  EXPECT_EQ(r.local_sip_port, 5062);
  EXPECT_EQ(r.log_level, 5);
  EXPECT_TRUE(r.autostart);
  EXPECT_TRUE(r.hidestart);
  EXPECT_FALSE(r.rtp_red);
  EXPECT_EQ(r.rcd_path, s.rcd_path);
  EXPECT_EQ(r.microphone_dev, s.microphone_dev);
  EXPECT_EQ(r.speaker_dev, s.speaker_dev);
  EXPECT_EQ(r.codec, s.codec);
  EXPECT_EQ(r.stun_srv, s.stun_srv);

  // The level must be stored as an integer, not as text.
  int rows = 0;
  reopened.Query("select typeof(snd_tx_level) as t from system", {}, [&](const SqlRow& row) {
    EXPECT_EQ(row.TextOr("t"), "integer");
    ++rows;
  });
  EXPECT_EQ(rows, 1);
}

TEST_F(SettingsTest, AFailedSaveKeepsThePreviousRow) {
  SystemSettings s = Load();
  s.snd_tx_level = 77;
  ASSERT_TRUE(SaveSettings(db_, s));
  // Aborting every insert into system makes the save fail, and the earlier row must survive it.
  ASSERT_TRUE(db_.Exec("create trigger refuse before insert on system begin select raise(abort, 'no'); end"));
  s.snd_tx_level = 12;
  EXPECT_FALSE(SaveSettings(db_, s));
  EXPECT_EQ(Load().snd_tx_level, 77);
}

TEST_F(SettingsTest, LongTextsAreCutAtACharacterBoundary) {
  std::string name;
  // Seventy three-byte UTF-8 characters (210 bytes) come back as 63 whole characters (189 bytes),
  // with no part of the 64th.
  for (int i = 0; i < 70; ++i) name += "麦";
  ASSERT_TRUE(db_.Exec("update system set microphone_dev=?", {name}));
  const SystemSettings s = Load();
  std::string expected;
  for (int i = 0; i < 63; ++i) expected += "麦";
  EXPECT_EQ(s.microphone_dev, expected);
}

}  // namespace
}  // namespace tellaro
