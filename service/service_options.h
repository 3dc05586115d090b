// Command line of tellaro-service.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tellaro::service {

struct ServiceOptions {
  std::string bind_address = "127.0.0.1";
  bool allow_non_loopback = false;
  std::vector<std::uint16_t> ports;   // empty: the registrar port of the build settings
  std::filesystem::path data_folder;  // empty: the default data folder
  int max_expires_seconds = 3600;
  int callback_delay_seconds = 3;
  int callback_ring_seconds = 60;
  int announcement_seconds = 4;
  std::int64_t minute_price_cents = 10;
  std::optional<std::string> gateway_peer;  // "host:port" of the plain SIP peer
};

struct AddAccountCommand {
  std::string name;
  std::string password;
  std::int64_t balance_cents = 1000;
  bool challenge_balance = false;
  std::filesystem::path data_folder;
};

struct CommandLine {
  enum class Action { kRun, kAddAccount, kHelp } action = Action::kRun;
  ServiceOptions options;
  AddAccountCommand add_account;
};

// Parses argv; nothing (and `error` set) for a bad command line.
std::optional<CommandLine> ParseCommandLine(int argc, const char* const* argv, std::string& error);

std::string UsageText();

}  // namespace tellaro::service
