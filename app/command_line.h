#pragma once

#include <optional>
#include <string>

namespace tellaro {

// What the phone was started with.
struct CommandLine {
  bool show_version = false;
  // A phone link or number to put into the dial display; empty for none.
  std::string link;
  // The language chosen with --language ("en", "zh", ...); empty for the locale's.
  std::string language;
  // Started by the desktop's login entry (--autostart).
  bool started_at_login = false;
};

// Reads the phone's options and GTK's own from `argv` and removes them. For
// --help prints the usage and ends the process (no display needed). Nothing,
// with `error` set, when the arguments cannot be understood.
std::optional<CommandLine> ParseCommandLine(int* argc, char*** argv, std::string* error);

}  // namespace tellaro
