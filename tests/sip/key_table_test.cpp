/*
 * Checks the key-table loader from the outside. Each test writes a key file into a fresh working
 * directory, runs `KeyTable::Load` with a recorder that captures every log call, and then inspects
 * `Entries()` and the logged titles. In these tests, entry 0 holds the built-in key and the file's
 * accepted lines follow in file order. Two parameterised suites feed single lines that must be
 * refused or stored. The final test alone drives the process-wide table, because that state
 * outlives a test.
 */
#include "sip/key_table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tellaro/service_config.h"
#include "support/temp_folder.h"

namespace tellaro::sip {
namespace {

// One captured call of the loader's log callback.
struct LogLine {
  std::string sender;
  std::string title;
  int status;
};

// Runs each test inside its own empty working directory, as the loader reads
// its file relative to it.
class KeyTableTest : public ::testing::Test {
 protected:
  // `folder_` is constructed before `previous_`, so the old directory is captured first and the
  // switch into the temporary folder follows.
  KeyTableTest() : previous_(std::filesystem::current_path()) { std::filesystem::current_path(folder_.path()); }
  // Restoring the directory in the destructor body runs before `folder_` is destroyed, so the
  // process no longer sits inside the folder when it is removed.
  ~KeyTableTest() override { std::filesystem::current_path(previous_); }

  // Binary mode stops newline translation, so the loader sees exactly the bytes given. The file is
  // overwritten on each call.
  static void WriteKeyFile(const std::string& content) {
    std::ofstream file(kKeyTableFileName, std::ios::binary);
    file << content;
  }

  // The callback captures `this`, so it must not outlive the fixture. The views are copied into
  // strings because they need not stay valid after the call returns.
  KeyTableLog Recorder() {
    return [this](std::string_view sender, std::string_view title, int status) {
      log_.push_back({std::string(sender), std::string(title), status});
    };
  }

  // Matches whole titles only. Finding "parse 2 line, ok..." says nothing about "parse 12 line,
  // ok...".
  bool Logged(const std::string& title) const {
    for (const LogLine& line : log_) {
      if (line.title == title) {
        return true;
      }
    }
    return false;
  }

  // Joins sender and title one line per call, without the status. The tests use it to search for
  // leaked key text and to explain failed expectations.
  std::string AllLogText() const {
    std::string text;
    for (const LogLine& line : log_) {
      text += line.sender + "|" + line.title + "\n";
    }
    return text;
  }

  std::vector<LogLine> log_;

 private:
  tellaro::testing::TempFolder folder_;
  std::filesystem::path previous_;
};

// A count of zero or less gives an empty string.
std::string Repeat(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) {
    text += piece;
  }
  return text;
}

// The built-in key's expected text is `kKeyTableNumber` in lowercase hex with no prefix.
// `snprintf` cuts the text to fit the 16-byte buffer.
std::string BuiltInKey() {
  char text[16];
  std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(service::kKeyTableNumber));
  return text;
}

TEST_F(KeyTableTest, ExampleFileYieldsTwoEntriesAndRefusesTheRepeatedIndex) {
  WriteKeyFile(
      "# keys of the test service\n"
      "5 c0 1a2b3c4d\n"
      "6 c1 secret\n"
      "5 c1 another\n");
  KeyTable table;

  // Load still returns 0 when some lines were refused.
  ASSERT_EQ(table.Load(kKeyTableFileName, Recorder()), 0);

  // Three entries: the built-in one at index 0 with cipher 0, then the two accepted lines in file
  // order, where "c0" stores cipher 0 and "c1" stores cipher 1.
  const auto entries = table.Entries();
  ASSERT_EQ(entries.size(), 3U);
  EXPECT_EQ(entries[0].security_index, 0);
  EXPECT_EQ(entries[0].cipher, 0);
  EXPECT_EQ(entries[0].key_text, BuiltInKey());
  EXPECT_EQ(entries[1].security_index, 5);
  EXPECT_EQ(entries[1].cipher, 0);
  EXPECT_EQ(entries[1].key_text, "1a2b3c4d");
  EXPECT_EQ(entries[2].security_index, 6);
  EXPECT_EQ(entries[2].cipher, 1);
  EXPECT_EQ(entries[2].key_text, "secret");

  EXPECT_TRUE(Logged("1 comments lines"));
  EXPECT_TRUE(Logged("parse 2 line, ok..."));
  EXPECT_TRUE(Logged("parse 3 line, ok..."));
  EXPECT_TRUE(Logged("The security index 5 has existed..."));
  EXPECT_TRUE(Logged("parse 4 line err, disregard it"));
  // Every per-line message uses the same sender and status 0, even for refused lines.
  for (const LogLine& line : log_) {
    EXPECT_EQ(line.sender, kKeyTableLogSender);
    EXPECT_EQ(line.status, 0);
  }
}

// Key text must never reach the log, whether it comes from the file or is built in, while the
// cipher name and the index may.
TEST_F(KeyTableTest, KeysAreNeverLoggedInClear) {
  WriteKeyFile("5 c0 1a2b3c4d\n6 c1 TopSecretWord\n");
  KeyTable table;
  ASSERT_EQ(table.Load(kKeyTableFileName, Recorder()), 0);
  ASSERT_EQ(table.Entries().size(), 3U);

  const std::string text = AllLogText();
  EXPECT_EQ(text.find("1a2b3c4d"), std::string::npos) << text;
  EXPECT_EQ(text.find("TopSecretWord"), std::string::npos) << text;
  EXPECT_EQ(text.find(BuiltInKey()), std::string::npos) << text;
  EXPECT_TRUE(Logged("ciphername is c0"));
  EXPECT_TRUE(Logged("ciphername is c1"));
  EXPECT_TRUE(Logged("security_index is 6"));
}

// Shared by both suites: `name` becomes the test's name, `line` is the whole file, and `message`
// is read differently by each suite.
struct LineCase {
  std::string name;
  std::string line;
  std::string message;  // empty: only the parse error is logged
};

class KeyTableRefusals : public KeyTableTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(KeyTableRefusals, LineIsRefusedAndTableUnchanged) {
  WriteKeyFile(GetParam().line + "\n");
  KeyTable table;
  ASSERT_EQ(table.Load(kKeyTableFileName, Recorder()), 0);
  EXPECT_EQ(table.Entries().size(), 1U);
  EXPECT_TRUE(Logged("parse 1 line err, disregard it")) << AllLogText();
  if (!GetParam().message.empty()) {
    EXPECT_TRUE(Logged(GetParam().message)) << AllLogText();
  }
}

// Together the cases show the rules: a c0 key must be hex; a c1 key must be 2 to 32 long, counted
// so that 33 two-byte pieces are refused while 32 are accepted; only ciphers 0 and 1 exist; the
// index must be positive and fit an int; and a key word of 100 characters is refused while 99
// passes. The name lambda turns each case's `name` into the test name, so names must stay unique.
INSTANTIATE_TEST_SUITE_P(
    Table, KeyTableRefusals,
    ::testing::Values(
        LineCase{"c0_key_not_hex", "7 c0 zz12", "c0 key must be hex numbers"},
        LineCase{"c1_key_one_character", "7 c1 a", "the length of c1 key must be >= 2 and <=32"},
        LineCase{"c1_key_33_characters", "7 c1 " + std::string(33, 'k'), "the length of c1 key must be >= 2 and <=32"},
        LineCase{"c1_key_33_cyrillic", "7 c1 " + Repeat("\xd0\x96", 33), "the length of c1 key must be >= 2 and <=32"},
        LineCase{"cipher_2", "7 c2 abcdef", "unsupport cipher number 2"},
        LineCase{"cipher_negative", "7 c-1 abcdef", "unsupport cipher number -1"},
        LineCase{"index_zero", "0 c1 abcdef", "security_index must greater than 0..."},
        LineCase{"index_negative", "-4 c1 abcdef", "security_index must greater than 0..."},
        LineCase{"index_beyond_int", "99999999999 c1 abcdef", ""},
        LineCase{"no_c_before_cipher", "7 x1 abcdef", ""}, LineCase{"key_missing", "7 c1", ""},
        LineCase{"blank_line", "", ""}, LineCase{"index_missing", "c1 abcdef", ""},
        LineCase{"key_word_of_100", "7 c0 " + std::string(100, 'a'), ""}),
    [](const ::testing::TestParamInfo<LineCase>& case_info) { return case_info.param.name; });

// A stored line lands at position 1, right after the built-in entry.
class KeyTableAccepts : public KeyTableTest, public ::testing::WithParamInterface<LineCase> {};

// `message` holds the key text stored for index 7, with the cipher after a '|'.
TEST_P(KeyTableAccepts, LineIsStored) {
  WriteKeyFile(GetParam().line + "\n");
  KeyTable table;
  ASSERT_EQ(table.Load(kKeyTableFileName, Recorder()), 0);
  ASSERT_EQ(table.Entries().size(), 2U) << AllLogText();
  const KeyTableEntry& entry = table.Entries()[1];
  EXPECT_EQ(entry.security_index, 7);
  EXPECT_EQ(entry.key_text + "|" + std::to_string(entry.cipher), GetParam().message);
  EXPECT_TRUE(Logged("parse 1 line, ok..."));
}

// These cases show how loose the parser is. Blanks and tabs may appear anywhere, including between
// 'c' and the digit ("c  1" gives 1). Letters after the digit are ignored ("c1x" gives 1). A 'c'
// with no digits gives cipher 0. A c0 key may carry a "0x" prefix and more than eight hex digits.
INSTANTIATE_TEST_SUITE_P(
    Table, KeyTableAccepts,
    ::testing::Values(LineCase{"c1_five_characters", "7 c1 abcde", "abcde|1"},
                      LineCase{"c1_two_characters", "7 c1 ab", "ab|1"},
                      LineCase{"c1_32_cyrillic", "7 c1 " + Repeat("\xd0\x96", 32), Repeat("\xd0\x96", 32) + "|1"},
                      LineCase{"c1_32_characters", "7 c1 " + std::string(32, 'k'), std::string(32, 'k') + "|1"},
                      LineCase{"c0_with_prefix", "7 c0 0x1F", "0x1F|0"},
                      LineCase{"c0_longer_than_eight_digits", "7 c0 123456789abc", "123456789abc|0"},
                      LineCase{"blanks_everywhere", "  7 \t c  1   key1  ", "key1|1"},
                      LineCase{"cipher_word_with_suffix", "7 c1x keyy", "keyy|1"},
                      LineCase{"cipher_word_without_digits", "7 cabc 1234", "1234|0"},
                      LineCase{"key_word_of_99", "7 c0 " + std::string(99, 'a'), std::string(99, 'a') + "|0"}),
    [](const ::testing::TestParamInfo<LineCase>& case_info) { return case_info.param.name; });

TEST_F(KeyTableTest, TenthFileEntryFindsTheTableFull) {
  std::string content;
  for (int index = 1; index <= 10; ++index) {
    content += std::to_string(index) + " c1 key" + std::to_string(index) + "\n";
  }
  WriteKeyFile(content);
  KeyTable table;
  ASSERT_EQ(table.Load(kKeyTableFileName, Recorder()), 0);
  ASSERT_EQ(table.Entries().size(), kKeyTableSlots);
  EXPECT_EQ(table.Entries().back().security_index, 9);
  EXPECT_TRUE(Logged("parse 10 line err, disregard it"));
}

TEST_F(KeyTableTest, LineLongerThanTheReadBufferIsReadAsSeveralLines) {
  WriteKeyFile("#" + std::string(1500, 'x') + "\n8 c1 after\n");
  KeyTable table;
  ASSERT_EQ(table.Load(kKeyTableFileName, Recorder()), 0);
  EXPECT_TRUE(Logged("1 comments lines"));
  EXPECT_TRUE(Logged("parse 2 line err, disregard it")) << "the comment's tail is a line of its own";
  EXPECT_TRUE(Logged("parse 3 line, ok..."));
  ASSERT_EQ(table.Entries().size(), 2U);
  EXPECT_EQ(table.Entries()[1].key_text, "after");
}

// With no file, Load returns -1 but the built-in entry is still in place.
TEST_F(KeyTableTest, MissingFileLeavesOnlyTheBuiltInEntry) {
  KeyTable table;
  EXPECT_EQ(table.Load(kKeyTableFileName, Recorder()), -1);
  ASSERT_EQ(table.Entries().size(), 1U);
  EXPECT_EQ(table.Entries()[0].key_text, BuiltInKey());
  EXPECT_TRUE(Logged("open file err"));
}

// An empty name fails before any file is opened and leaves the built-in entry alone.
TEST_F(KeyTableTest, EmptyFileNameIsRefused) {
  KeyTable table;
  EXPECT_EQ(table.Load("", Recorder()), -1);
  EXPECT_EQ(table.Entries().size(), 1U);
  EXPECT_TRUE(Logged("filename is null..."));
}

// Loading again does not reset the table: indexes 5 and 6 are already present, so both lines are
// refused as repeats. Clearing `log_` between the calls keeps the checks to the second load.
TEST_F(KeyTableTest, LoadingAgainRefusesTheFileLinesAsExisting) {
  WriteKeyFile("5 c0 1a2b3c4d\n6 c1 secret\n");
  KeyTable table;
  ASSERT_EQ(table.Load(kKeyTableFileName, Recorder()), 0);
  log_.clear();
  ASSERT_EQ(table.Load(kKeyTableFileName, Recorder()), 0);
  EXPECT_EQ(table.Entries().size(), 3U);
  EXPECT_TRUE(Logged("The security index 5 has existed..."));
  EXPECT_TRUE(Logged("The security index 6 has existed..."));
  EXPECT_EQ(table.Entries()[0].key_text, BuiltInKey());
}

// The only test that touches the process's table.
TEST_F(KeyTableTest, ProcessTableLogsItsResultEachCreation) {
  // No key file exists yet, so creation fails. The last log call is the result report, with its
  // own sender and title and the load's return value as status.
  EXPECT_EQ(LoadProcessKeyTable(Recorder()), -1);
  ASSERT_FALSE(log_.empty());
  EXPECT_EQ(log_.back().sender, kKeyTableResultSender);
  EXPECT_EQ(log_.back().title, kKeyTableResultTitle);
  EXPECT_EQ(log_.back().status, -1);
  EXPECT_EQ(ProcessKeyTable().Entries().size(), 1U);

  // Once a file exists, the same call succeeds and the process table holds index 12 after the
  // built-in entry.
  WriteKeyFile("12 c1 process-key\n");
  log_.clear();
  EXPECT_EQ(LoadProcessKeyTable(Recorder()), 0);
  EXPECT_EQ(log_.back().title, kKeyTableResultTitle);
  EXPECT_EQ(log_.back().status, 0);
  ASSERT_EQ(ProcessKeyTable().Entries().size(), 2U);
  EXPECT_EQ(ProcessKeyTable().Entries()[1].security_index, 12);
}

}  // namespace
}  // namespace tellaro::sip
