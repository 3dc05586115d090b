// Programs a test runs and reads answer under the C locale, whatever locale
// the test set for the phone; the phone itself keeps the test's locale.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "support/read_file.h"
#include "support/temp_folder.h"
#include "tests/service/child_process.h"

namespace tellaro::testing {
namespace {

using service::testing::read_output;
using service::testing::spawn_phone;
using service::testing::spawn_process;
using service::testing::wait_process;

constexpr const char* kLocaleSettings[] = {"LANG", "LC_ALL", "LC_MESSAGES", "LANGUAGE"};

// The locale settings of a Chinese desktop, each strong enough on its own.
class ChineseDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kLocaleSettings) {
      if (const char* value = std::getenv(name)) saved_[name] = value;
    }
    setenv("LANG", "zh_CN.UTF-8", 1);
    setenv("LC_ALL", "zh_CN.UTF-8", 1);
    setenv("LC_MESSAGES", "zh_CN.UTF-8", 1);
    setenv("LANGUAGE", "zh_CN:zh", 1);
  }
  void TearDown() override {
    for (const char* name : kLocaleSettings) unsetenv(name);
    for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
  }

  // The locale settings a shell started as the phone, or as another program, prints.
  std::string LocaleSeenBy(bool phone) {
    const std::vector<std::string> arguments{"-c", "printf '%s|%s|%s' \"$LC_ALL\" \"$LANGUAGE\" \"$LANG\""};
    const std::string out = home_.File("out");
    const pid_t pid = phone ? spawn_phone("sh", arguments, out, home_.File("err"))
                            : spawn_process("sh", arguments, out, home_.File("err"));
    EXPECT_EQ(wait_process(pid, std::chrono::seconds(30)), 0);
    return ReadFile(out);
  }

  TempFolder home_;
  std::map<std::string, std::string> saved_;
};

TEST_F(ChineseDesktop, AProgramWhoseOutputIsReadRunsUnderTheCLocale) {
  EXPECT_EQ(LocaleSeenBy(false), "C||zh_CN.UTF-8");
  EXPECT_EQ(read_output("sh", {"-c", "printf '%s|%s' \"$LC_ALL\" \"$LANGUAGE\""}), "C|");
}

TEST_F(ChineseDesktop, ThePhoneKeepsTheLocaleTheTestSet) {
  EXPECT_EQ(LocaleSeenBy(true), "zh_CN.UTF-8|zh_CN:zh|zh_CN.UTF-8");
}

// A program with Chinese messages installed still answers in English: where
// the machine has no Chinese locale this shows nothing more than the above.
TEST_F(ChineseDesktop, ATranslatedProgramAnswersInEnglish) {
  EXPECT_TRUE(read_output("ls", {"--help"}).starts_with("Usage:"));
}

TEST(ReadOutput, ReturnsTheWholeStandardOutputAndNothingOfTheErrors) {
  const std::string big(100000, 'x');
  EXPECT_EQ(read_output("sh", {"-c", "printf %s \"$0\"; echo oops >&2", big}), big);
  EXPECT_EQ(read_output("/nonexistent/program", {}), "");
}

}  // namespace
}  // namespace tellaro::testing
