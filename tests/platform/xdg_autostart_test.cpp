/*
 * Tests turning a program path into a desktop-entry Exec value, and the XdgAutostart object that
 * writes, detects and removes the autostart entry. The Exec cases are checked as exact strings,
 * and one is also read back through GLib's key-file and shell parsers. The fixture points
 * XDG_CONFIG_HOME at a fresh temporary folder for each test, so every entry is written there and
 * removed in TearDown. Permission failures are provoked in a forked child that drops root, because
 * root would otherwise write through a read-only folder.
 */
#include "platform/xdg_autostart.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <ostream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "platform/desktop_entry.h"
#include "support/read_file.h"

namespace tellaro::platform {
namespace {

struct ExecCase {
  const char* path;
  const char* value;  // as written after "Exec="
};

// GoogleTest calls this to print a parameter, so test names in failure output show the input path.
void PrintTo(const ExecCase& c, std::ostream* out) { *out << c.path; }

class DesktopExecValueTest : public ::testing::TestWithParam<ExecCase> {};

TEST_P(DesktopExecValueTest, QuotesAndEscapes) {
  // A plain path comes back unchanged, and spaces or shell-special characters get the whole value
  // quoted. In the literals, each escaping backslash is doubled once more for the key-file layer.
  // So "$" gets two backslashes in front of it, and a single backslash in the path becomes four. A
  // "%" is doubled whether or not the value is quoted.
  const std::optional<std::string> value = DesktopExecValue(GetParam().path);
  ASSERT_TRUE(value);
  EXPECT_EQ(*value, GetParam().value);
}

// Each value must read back, under the desktop entry rules, as the path.
INSTANTIATE_TEST_SUITE_P(
    Paths, DesktopExecValueTest,
    ::testing::Values(ExecCase{"/usr/bin/tellaro", "/usr/bin/tellaro"},
                      ExecCase{"/opt/My Apps/tellaro", "\"/opt/My Apps/tellaro\""},
                      ExecCase{"/home/a/100%/tellaro", "/home/a/100%%/tellaro"},
                      ExecCase{"/home/a/$HOME/tel\"la`ro", "\"/home/a/\\\\$HOME/tel\\\\\"la\\\\`ro\""},
                      ExecCase{"/home/a/back\\slash", "\"/home/a/back\\\\\\\\slash\""},
                      ExecCase{"/home/a/it's (new)/tellaro", "\"/home/a/it's (new)/tellaro\""},
                      ExecCase{"/home/用户/软电话/tellaro", "/home/用户/软电话/tellaro"}));

TEST(DesktopExecValue, RefusesWhatAnExecLineCannotCarry) {
  // Each of these gives no value rather than an escaped one: an empty path, a line break, a tab,
  // and bytes that are not valid UTF-8.
  EXPECT_FALSE(DesktopExecValue(""));
  EXPECT_FALSE(DesktopExecValue("/home/a/line\nbreak"));
  EXPECT_FALSE(DesktopExecValue("/home/a/tab\there"));
  EXPECT_FALSE(DesktopExecValue("/home/a/\xff\xfe"));
}

TEST(DesktopExecValue, ReadsBackThroughGLib) {
  // GLib's own desktop-entry reader and shell parser give back the path.
  const std::string path = "/opt/Tel laro \"x\" $y `z` \\w 50%/tellaro";
  // The dereference without a check relies on this path holding only characters that the cases
  // above accept.
  const std::string file = "[Desktop Entry]\nExec=" + *DesktopExecValue(path) + "\n";
  GKeyFile* keys = g_key_file_new();
  // Loading undoes the key-file string escapes, which halves each doubled backslash.
  ASSERT_TRUE(g_key_file_load_from_data(keys, file.data(), file.size(), G_KEY_FILE_NONE, nullptr));
  gchar* exec = g_key_file_get_string(keys, "Desktop Entry", "Exec", nullptr);
  ASSERT_NE(exec, nullptr);
  // Field-code unescaping: "%%" is "%".
  std::string unescaped;
  // GLib's shell parser knows nothing of field codes, so "%%" is collapsed by hand. For "50%%/"
  // the first "%" is copied and the second skipped, giving "50%/".
  for (const gchar* c = exec; *c; ++c) {
    unescaped += *c;
    if (*c == '%' && c[1] == '%') ++c;
  }
  gint argc = 0;
  gchar** argv = nullptr;
  // The value must parse as exactly one argument. An unquoted space would split it, and a wrong
  // escape would leave stray backslashes or quotes in it.
  ASSERT_TRUE(g_shell_parse_argv(unescaped.c_str(), &argc, &argv, nullptr));
  ASSERT_EQ(argc, 1);
  EXPECT_EQ(std::string(argv[0]), path);
  g_strfreev(argv);
  g_free(exec);
  g_key_file_free(keys);
}

using tellaro::testing::ReadFile;

// A temporary XDG_CONFIG_HOME, restored on destruction.
class XdgAutostartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder is created under the system temporary directory. The newly allocated name is
    // copied into root_ and then freed.
    gchar* dir = g_dir_make_tmp("tellaro-autostart-XXXXXX", nullptr);
    ASSERT_NE(dir, nullptr);
    root_ = dir;
    g_free(dir);
    // Readable by an unprivileged user too (see RunUnprivileged).
    ASSERT_EQ(chmod(root_.c_str(), 0755), 0);
    // config_ itself is not created, so Enable has to make config/autostart on its own.
    config_ = root_ + "/config";
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) saved_ = old;
    setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
  }
  void TearDown() override {
    if (saved_) setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
    // rm -rf removes the folders Enable created along with any entry inside them. A non-zero exit
    // fails the test.
    const std::string command = "rm -rf '" + root_ + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }

  std::string Entry() const { return config_ + "/autostart/tellaro.desktop"; }

  // Runs `body` in a child process that cannot override file permissions
  // (root drops to "nobody"), and returns what it returned.
  static bool RunUnprivileged(const std::function<bool()>& body) {
    // The child's exit code carries the result: 0 when body returned true, 1 when it returned
    // false, and 2 when dropping privileges failed.
    const pid_t child = fork();
    if (child == 0) {
      // The group is changed first, because after setuid the process could no longer change it.
      // Without root nothing is dropped.
      if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
      _exit(body() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by a signal counts as false, just like a non-zero exit.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  std::string root_;
  std::string config_;
  std::optional<std::string> saved_;
};

TEST_F(XdgAutostartTest, EnableWritesTheEntryAndDisableRemovesIt) {
  XdgAutostart autostart;
  // EntryPath is static and follows XDG_CONFIG_HOME, so it matches the fixture's path before any
  // file exists.
  EXPECT_EQ(XdgAutostart::EntryPath(), Entry());
  EXPECT_FALSE(autostart.IsEnabled());

  ASSERT_TRUE(autostart.Enable("/opt/tellaro app/tellaro")) << autostart.LastError();
  EXPECT_TRUE(autostart.IsEnabled());
  EXPECT_TRUE(autostart.LastError().empty());
  const std::string entry = ReadFile(Entry());
  EXPECT_TRUE(entry.starts_with("[Desktop Entry]\n"));
  EXPECT_NE(entry.find("\nType=Application\n"), std::string::npos);
  EXPECT_NE(entry.find("\nName=Tellaro\n"), std::string::npos);
  // The path with a space is quoted, and "--autostart" follows outside the quotes as its own
  // argument.
  EXPECT_NE(entry.find("\nExec=\"/opt/tellaro app/tellaro\" --autostart\n"), std::string::npos);

  // Enabling again replaces the entry with the new path.
  ASSERT_TRUE(autostart.Enable("/usr/bin/tellaro"));
  EXPECT_NE(ReadFile(Entry()).find("\nExec=/usr/bin/tellaro --autostart\n"), std::string::npos);

  ASSERT_TRUE(autostart.Disable());
  EXPECT_FALSE(autostart.IsEnabled());
  EXPECT_FALSE(g_file_test(Entry().c_str(), G_FILE_TEST_EXISTS));
  // Nothing to remove is no failure.
  EXPECT_TRUE(autostart.Disable());
}

TEST_F(XdgAutostartTest, RefusesARelativeProgramPath) {
  XdgAutostart autostart;
  EXPECT_FALSE(autostart.Enable("tellaro"));
  EXPECT_FALSE(autostart.LastError().empty());
  EXPECT_FALSE(autostart.IsEnabled());
}

TEST_F(XdgAutostartTest, ReadOnlyFolderIsAFailure) {
  ASSERT_EQ(g_mkdir_with_parents((config_ + "/autostart").c_str(), 0755), 0);
  // With 0555 the folder can be read and entered but not written, so creating the entry inside it
  // must fail.
  ASSERT_EQ(chmod((config_ + "/autostart").c_str(), 0555), 0);
  EXPECT_TRUE(RunUnprivileged([] {
    XdgAutostart autostart;
    return !autostart.Enable("/usr/bin/tellaro") && !autostart.LastError().empty() && !autostart.IsEnabled();
  }));
  EXPECT_FALSE(g_file_test(Entry().c_str(), G_FILE_TEST_EXISTS));

  // An entry that cannot be removed is a failure of Disable.
  ASSERT_EQ(chmod((config_ + "/autostart").c_str(), 0755), 0);
  // This Enable runs in the parent, with the folder writable again, to put an entry in place.
  ASSERT_TRUE(XdgAutostart().Enable("/usr/bin/tellaro"));
  ASSERT_EQ(chmod((config_ + "/autostart").c_str(), 0555), 0);
  // Removing a file needs write access to its folder. With 0555, the unprivileged Disable fails
  // and the entry stays, which IsEnabled still reports.
  EXPECT_TRUE(RunUnprivileged([] {
    XdgAutostart autostart;
    return !autostart.Disable() && !autostart.LastError().empty() && autostart.IsEnabled();
  }));
  EXPECT_TRUE(g_file_test(Entry().c_str(), G_FILE_TEST_EXISTS));
}

TEST_F(XdgAutostartTest, AFileInPlaceOfTheFolderIsAFailure) {
  ASSERT_EQ(g_mkdir_with_parents(config_.c_str(), 0755), 0);
  // A regular file named autostart blocks creating the folder, so Enable fails without any
  // privilege drop.
  ASSERT_TRUE(g_file_set_contents((config_ + "/autostart").c_str(), "x", 1, nullptr));
  XdgAutostart autostart;
  EXPECT_FALSE(autostart.Enable("/usr/bin/tellaro"));
  EXPECT_FALSE(autostart.LastError().empty());
}

TEST_F(XdgAutostartTest, WithoutXdgConfigHomeUsesDotConfig) {
  const char* home = std::getenv("HOME");
  const std::string saved_home = home ? home : "";
  setenv("HOME", root_.c_str(), 1);
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(XdgAutostart::EntryPath(), root_ + "/.config/autostart/tellaro.desktop");
  // A relative XDG_CONFIG_HOME is treated like an unset one, so the fallback gives the same path.
  setenv("XDG_CONFIG_HOME", "relative/config", 1);
  EXPECT_EQ(XdgAutostart::EntryPath(), root_ + "/.config/autostart/tellaro.desktop");
  // HOME is restored by hand here, while XDG_CONFIG_HOME is restored by TearDown.
  setenv("HOME", saved_home.c_str(), 1);
}

TEST(RunningExecutablePath, IsThisTestProgram) {
  const std::string path = RunningExecutablePath();
  ASSERT_FALSE(path.empty());
  // The result is absolute and names this test binary, so it can go straight into an Exec line.
  EXPECT_EQ(path.front(), '/');
  EXPECT_TRUE(path.ends_with("/platform_test"));
}

}  // namespace
}  // namespace tellaro::platform
