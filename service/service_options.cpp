/*
 * Builds the usage text and turns the command line into a CommandLine: help, running the service
 * with its ServiceOptions, or add-account with its arguments. Arguments are read left to right in
 * one pass, and each option that takes a value consumes the following argument. Anything not
 * starting with '-', and a lone '-', is collected as a positional word and examined after the
 * loop. Numbers and amounts are range-checked as they are read, and the first error ends parsing
 * with its message in `error`.
 */
#include "service_options.h"

#include <tellaro/service_config.h>

#include <charconv>
#include <string_view>

#include "money.h"

namespace tellaro::service {
namespace {

// Succeeds only when the whole text is a number within [low, high]. For a port, "70000" is out of
// range and "12a" has trailing text, and on failure `out` is left untouched.
template <typename Number>
bool ParseNumber(std::string_view text, Number low, Number high, Number& out) {
  Number value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size() || value < low || value > high) {
    return false;
  }
  out = value;
  return true;
}

}  // namespace

std::string UsageText() {
  return "tellaro-service: a TEST AND DEMO stand-in for the calling service, for local use only.\n"
         "\n"
         "usage:\n"
         "  tellaro-service [options]                 run the registrar and test numbers\n"
         "  tellaro-service add-account NAME PASSWORD [BALANCE] [--challenge-balance] [--data-dir DIR]\n"
         "                                            (PASSWORD - reads it from standard input)\n"
         "\n"
         "options:\n"
         "  --port N               UDP port to listen on (repeat for several; 0 picks a free one);\n"
         "                         default " +
         std::to_string(kRegistrarPort) +
         "\n"
         "  --both-ports           listen on " +
         std::to_string(kRegistrarPort) + " and " + std::to_string(kTemplateRegistrarPort) +
         "\n"
         "  --bind ADDRESS         address to bind (default 127.0.0.1)\n"
         "  --allow-non-loopback   allow a --bind address that is not a loopback address\n"
         "  --data-dir DIR         folder of the accounts file (default $XDG_DATA_HOME/tellaro-service)\n"
         "  --expires SECONDS      longest registration interval granted (default 3600)\n"
         "  --callback-delay SECONDS  wait before calling back (default 3)\n"
         "  --announcement SECONDS length of the early-media announcement (default 4)\n"
         "  --callback-ring SECONDS how long a call-back rings before it gives up (default 60)\n"
         "  --minute-price AMOUNT  charge per started minute of a call (default 0.1)\n"
         "  --gateway HOST:PORT    relay wrapped SIP and scrambled RTP to a plain SIP peer\n"
         "  --help                 this text\n";
}

std::optional<CommandLine> ParseCommandLine(int argc, const char* const* argv, std::string& error) {
  CommandLine command;
  ServiceOptions& options = command.options;
  std::vector<std::string_view> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Advances i past the value so the loop does not read it again. At the last argument it sets
    // the "needs a value" error and fails.
    const auto value = [&](std::string_view& out) {
      if (i + 1 >= argc) {
        error = std::string(arg) + " needs a value";
        return false;
      }
      out = argv[++i];
      return true;
    };
    std::string_view text;
    // Help returns at once, so arguments after it, even invalid ones, are never examined.
    if (arg == "--help" || arg == "-h") {
      command.action = CommandLine::Action::kHelp;
      return command;
    } else if (arg == "--port") {
      std::uint16_t port = 0;
      if (!value(text) || !ParseNumber<std::uint16_t>(text, 0, 65535, port)) {
        // Keeps the "needs a value" message when value() failed, and otherwise reports the range.
        error = error.empty() ? "--port takes a number from 0 to 65535" : error;
        return std::nullopt;
      }
      // Ports accumulate in order, so --port and --both-ports combine and can list the same port
      // twice.
      options.ports.push_back(port);
    } else if (arg == "--both-ports") {
      options.ports.push_back(static_cast<std::uint16_t>(kRegistrarPort));
      options.ports.push_back(static_cast<std::uint16_t>(kTemplateRegistrarPort));
    } else if (arg == "--bind") {
      if (!value(text)) {
        return std::nullopt;
      }
      options.bind_address = std::string(text);
    } else if (arg == "--allow-non-loopback") {
      options.allow_non_loopback = true;
    } else if (arg == "--data-dir") {
      if (!value(text)) {
        return std::nullopt;
      }
      // The folder is stored for both actions because the action is only known after the loop.
      options.data_folder = std::string(text);
      command.add_account.data_folder = options.data_folder;
    } else if (arg == "--expires" || arg == "--callback-delay" || arg == "--announcement" || arg == "--callback-ring") {
      int seconds = 0;
      // All four options take 1 to 86400 seconds. The expression below picks the field that
      // receives the value, and --announcement is the remaining case.
      if (!value(text) || !ParseNumber(text, 1, 86400, seconds)) {
        error = error.empty() ? std::string(arg) + " takes a number of seconds from 1 to 86400" : error;
        return std::nullopt;
      }
      (arg == "--expires"          ? options.max_expires_seconds
       : arg == "--callback-delay" ? options.callback_delay_seconds
       : arg == "--callback-ring"  ? options.callback_ring_seconds
                                   : options.announcement_seconds) = seconds;
    } else if (arg == "--minute-price") {
      if (!value(text)) {
        return std::nullopt;
      }
      const auto price = ParseAmount(text);
      if (!price) {
        error = "--minute-price takes an amount such as 0.1";
        return std::nullopt;
      }
      options.minute_price_cents = *price;
    } else if (arg == "--gateway") {
      if (!value(text)) {
        return std::nullopt;
      }
      options.gateway_peer = std::string(text);
    } else if (arg == "--challenge-balance") {
      // Accepted in any position, like --data-dir, and ignored unless the action turns out to be
      // add-account.
      command.add_account.challenge_balance = true;
    } else if (arg.starts_with("-") && arg != "-") {
      error = "unknown option " + std::string(arg);
      return std::nullopt;
    } else {
      positional.push_back(arg);
    }
  }
  // With no positional words, the result is the run action with the options collected so far.
  if (positional.empty()) {
    return command;
  }
  if (positional[0] != "add-account") {
    error = "unknown command " + std::string(positional[0]);
    return std::nullopt;
  }
  // NAME and PASSWORD are required and BALANCE is optional. Without BALANCE, balance_cents keeps
  // CommandLine's default. Run options such as --port are still accepted here, but add-account
  // does not use them.
  if (positional.size() < 3 || positional.size() > 4) {
    error = "add-account takes NAME PASSWORD [BALANCE]";
    return std::nullopt;
  }
  command.action = CommandLine::Action::kAddAccount;
  command.add_account.name = std::string(positional[1]);
  command.add_account.password = std::string(positional[2]);
  if (positional.size() == 4) {
    const auto balance = ParseAmount(positional[3]);
    if (!balance) {
      error = "BALANCE is an amount such as 12.5";
      return std::nullopt;
    }
    command.add_account.balance_cents = *balance;
  }
  return command;
}

}  // namespace tellaro::service
