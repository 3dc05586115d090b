// The real executable's command line, with no display and no message bus:
// what it prints and how it ends.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/read_file.h"
#include "support/temp_folder.h"
#include "tests/service/child_process.h"

namespace tellaro {
namespace {

using namespace std::chrono_literals;

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

Outcome RunPhone(const std::vector<std::string>& arguments) {
  testing::TempFolder home;
  const std::string out = home.File("out");
  const std::string err = home.File("err");
  // No display, no bus: nothing the phone prints here may need either.
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
  setenv("XDG_DATA_HOME", home.File("data").c_str(), 1);
  // GLib words the usage in the locale's language: the texts looked for here are the English ones.
  setenv("LANG", "C.UTF-8", 1);
  for (const char* overriding : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"}) unsetenv(overriding);
  const pid_t pid = service::testing::spawn_phone(TELLARO_BINARY_DIR "/app/tellaro", arguments, out, err);
  Outcome outcome;
  outcome.status = service::testing::wait_process(pid, 60s);
  outcome.out = testing::ReadFile(out);
  outcome.err = testing::ReadFile(err);
  outcome.err += std::filesystem::exists(home.File("data")) ? "(data folder created)" : "";
  return outcome;
}

TEST(CommandLine, HelpPrintsTheUsageWithoutADisplay) {
  const Outcome outcome = RunPhone({"--help"});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_NE(outcome.out.find("Usage:"), std::string::npos) << outcome.out;
  EXPECT_NE(outcome.out.find("--version"), std::string::npos) << outcome.out;
  EXPECT_NE(outcome.out.find("tel:NUMBER"), std::string::npos) << outcome.out;
  EXPECT_EQ(outcome.err, "");
}

TEST(CommandLine, VersionPrintsTheVersionWithoutADisplay) {
  const Outcome outcome = RunPhone({"--version"});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, "Tellaro " TELLARO_VERSION "\n");
  EXPECT_EQ(outcome.err, "");
}

TEST(CommandLine, WhatIsNoPhoneLinkOrOptionEndsWithAUsageError) {
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"--no-such-option"}, {"sip:alice@example.net"}, {"tel:600", "tel:601"}}) {
    const Outcome outcome = RunPhone(arguments);
    EXPECT_EQ(outcome.status, 2) << arguments[0];
    EXPECT_NE(outcome.err.find("tellaro: "), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.err.find("data folder created"), std::string::npos) << arguments[0];
  }
}

}  // namespace
}  // namespace tellaro
