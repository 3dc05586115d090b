// The stack's log file under a flood of lines: it stays private and bounded, and the newest lines
// are always in the current file.
#include "stack/log.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace tellaro::stack {
namespace {

std::string LastLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::string last;
  while (std::getline(in, line)) last = line;
  return last;
}

mode_t Mode(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

TEST(LogFile, StopsGrowingAtItsCapAndKeepsOnePreviousFile) {
  testing::TempFolder folder;
  const std::string path = folder.File("quarvox_log.dat");
  const std::string line(200, 'x');
  const long flood = 3 * Log::kMaxFileBytes;
  {
    Log log;
    ASSERT_TRUE(log.Open(path, 5).ok());
    EXPECT_EQ(Mode(path), 0600u);
    for (long written = 0; written < flood; written += static_cast<long>(line.size())) {
      log.Write(Log::kSipMessageLevel, "sip", line);
    }
    log.Write(1, "end", "last line");
  }
  EXPECT_LE(static_cast<long>(std::filesystem::file_size(path)), Log::kMaxFileBytes);
  EXPECT_GT(static_cast<long>(std::filesystem::file_size(Log::PreviousFile(path))), Log::kMaxFileBytes - 1024);
  EXPECT_LE(static_cast<long>(std::filesystem::file_size(Log::PreviousFile(path))), Log::kMaxFileBytes);
  EXPECT_EQ(Mode(path), 0600u);
  EXPECT_EQ(Mode(Log::PreviousFile(path)), 0600u);
  EXPECT_NE(LastLine(path).find("end last line"), std::string::npos);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 2);
}

// A file left by an earlier run counts towards the cap, and one made with wider rights is narrowed.
TEST(LogFile, AnExistingFileCountsAndBecomesPrivate) {
  testing::TempFolder folder;
  const std::string path = folder.File("quarvox_log.dat");
  std::ofstream(path) << std::string(Log::kMaxFileBytes - 10, 'o') << '\n';
  ::chmod(path.c_str(), 0644);
  Log log;
  ASSERT_TRUE(log.Open(path, 5).ok());
  EXPECT_EQ(Mode(path), 0600u);
  log.Write(3, "call", "one more line");
  EXPECT_LT(std::filesystem::file_size(path), 100u);
  EXPECT_EQ(std::filesystem::file_size(Log::PreviousFile(path)), static_cast<std::uintmax_t>(Log::kMaxFileBytes - 9));
}

}  // namespace
}  // namespace tellaro::stack
