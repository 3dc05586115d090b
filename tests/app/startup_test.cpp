/*
 * Checks the built executable end to end by starting it twice in a child process with a private
 * HOME and XDG_DATA_HOME and no other environment. Each run must exit with status 1 after laying
 * out its data folder. Between the runs the test writes one call into the configuration database,
 * so the second run shows the database is kept and not replaced.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "store/config_db.h"
#include "app/startup.h"
#include "support/temp_folder.h"

namespace tellaro {
namespace {

// Runs the real executable with a private home and data folder and no display.
int RunPhone(const std::string& home) {
  const pid_t pid = fork();
  if (pid == 0) {
    const std::string home_var = "HOME=" + home;
    const std::string data_var = "XDG_DATA_HOME=" + home + "/data";
    // The environment holds only these two variables, so no display variable reaches the child.
    // execve needs the list to end in nullptr.
    char* env[] = {const_cast<char*>(home_var.c_str()), const_cast<char*>(data_var.c_str()), nullptr};
    const std::string exe = TELLARO_BINARY_DIR "/app/tellaro";
    char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
    execve(exe.c_str(), argv, env);
    // This line runs only if execve fails. _exit skips the forked copy's atexit handlers and test
    // teardown, and 127 can never pass as the expected 1.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by a signal gives -1, so it can never count as the expected exit status.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Startup, ThePhoneCreatesItsDataFilesAndKeepsTheDatabaseAcrossStarts) {
  testing::TempFolder home;
  const std::string data = home.path() + "/data/tellaro";

  // No display here: the phone puts its files in place, then says it needs a desktop.
  ASSERT_EQ(RunPhone(home.path()), 1);
  EXPECT_TRUE(std::filesystem::exists(data + "/" + kSkinArchiveName));
  ASSERT_TRUE(std::filesystem::exists(ConfigDbPath(data)));
  // Masking with perms::all drops the setuid, setgid and sticky bits. What remains must be rwx for
  // the owner only.
  EXPECT_EQ(std::filesystem::status(data).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  {
    ConfigDatabase db;
    ASSERT_TRUE(db.Open(ConfigDbPath(data)));
    ASSERT_TRUE(db.Exec("insert into history(answered, length, number, time, type) values(1, '5', '100', "
                        "datetime('now','localtime'), 1)"));
  }

  ASSERT_EQ(RunPhone(home.path()), 1);
  ConfigDatabase db;
  ASSERT_TRUE(db.Open(ConfigDbPath(data)));
  int rows = 0;
  db.Query("select * from history", {}, [&](const SqlRow&) { ++rows; });
  // Exactly the row inserted between the runs is left, so the second start neither recreated the
  // table nor emptied it.
  EXPECT_EQ(rows, 1);
}

}  // namespace
}  // namespace tellaro
