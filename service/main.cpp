// tellaro-service: a test and demo stand-in for the calling service on loopback.
#include <re.h>
#include <tellaro/service_config.h>

#include <cstdio>
#include <iostream>
#include <random>
#include <string>

#include "account_store.h"
#include "gateway.h"
#include "log.h"
#include "money.h"
#include "service_options.h"
#include "sip_service.h"
#include "test_numbers.h"

namespace {

using namespace tellaro::service;

constexpr const char* kAccountsFileName = "accounts";
constexpr const char* kDemoAccountName = "1001";
constexpr std::int64_t kDemoBalanceCents = 1000;
// Time between a shutdown request to the SipService and the forced end of the main loop.
constexpr std::uint64_t kShutdownGraceMs = 3000;

// Set only while re_main runs a SipService, so a signal outside that window takes OnSignal's
// direct re_cancel path.
SipService* running_service = nullptr;
struct tmr shutdown_timer;

std::filesystem::path AccountsFile(const std::filesystem::path& folder) {
  return (folder.empty() ? AccountStore::DefaultFolder() : folder) / kAccountsFileName;
}

// Builds twelve characters, each drawn uniformly from the alphabet below by std::random_device.
std::string RandomPassword() {
  constexpr std::string_view kAlphabet = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  std::random_device device;
  std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
  std::string password;
  for (int i = 0; i < 12; ++i) {
    password += kAlphabet[pick(device)];
  }
  return password;
}

int AddAccount(const AddAccountCommand& command) {
  std::string password = command.password;
  // A password of "-" makes the command read one line from standard input instead; if no line can
  // be read, it returns 2.
  if (password == "-" && !std::getline(std::cin, password)) {
    std::fprintf(stderr, "tellaro-service: no password on standard input\n");
    return 2;
  }
  AccountStore store(AccountsFile(command.data_folder));
  std::string error;
  Account account{command.name, password, command.balance_cents, command.challenge_balance};
  // Load runs first, so the store holds the file's accounts when Put and Save run.
  // Short-circuiting stops at the first failing step, and that step's message is in `error`.
  if (!store.Load(error) || !store.Put(std::move(account), error) || !store.Save(error)) {
    std::fprintf(stderr, "tellaro-service: %s\n", error.c_str());
    return 1;
  }
  std::printf("account %s saved in %s with balance %s\n", command.name.c_str(), store.file().c_str(),
              FormatAmount(command.balance_cents).c_str());
  return 0;
}

// On the first start the service makes one account so that a newcomer can log in at once.
bool EnsureDemoAccount(AccountStore& store) {
  // Any existing accounts file, even one without the demo account, means nothing is created.
  if (store.FileExists()) {
    return true;
  }
  std::string error;
  const std::string password = RandomPassword();
  if (!store.Put({kDemoAccountName, password, kDemoBalanceCents, false}, error) || !store.Save(error)) {
    std::fprintf(stderr, "tellaro-service: %s\n", error.c_str());
    return false;
  }
  std::printf(
      "created the demo account (shown only this once):\n  name     %s\n  password %s\n"
      "  balance  %s\nIt is kept in %s.\n",
      kDemoAccountName, password.c_str(), FormatAmount(kDemoBalanceCents).c_str(), store.file().c_str());
  return true;
}

// The first signal during a service run asks the service to shut down and arms a timer that stops
// the loop after 3000 ms. Because running_service is cleared first, a second signal stops the loop
// at once.
void OnSignal(int sig) {
  if (running_service == nullptr) {
    re_cancel();
    return;
  }
  Logf("signal %d: shutting down", sig);
  SipService* service = running_service;
  running_service = nullptr;
  service->ShutDown();
  tmr_start(
      &shutdown_timer, kShutdownGraceMs, [](void*) { re_cancel(); }, nullptr);
}

// Gateway runs have no shutdown step, so any signal stops the loop right away.
void OnGatewaySignal(int sig) {
  Logf("signal %d: shutting down", sig);
  re_cancel();
}

int RunGateway(const ServiceOptions& options, AccountStore& store, const struct sa& peer) {
  Gateway gateway(store, options.bind_address, peer);
  std::vector<std::uint16_t> ports = options.ports;
  // With no --port given, the gateway listens on kRegistrarPort alone.
  if (ports.empty()) {
    ports.push_back(static_cast<std::uint16_t>(tellaro::service::kRegistrarPort));
  }
  if (!gateway.Start(ports)) {
    return 1;
  }
  std::printf("tellaro-service: TEST AND DEMO TOOL, gateway to the plain SIP peer %s\n", options.gateway_peer->c_str());
  for (const struct sa& address : gateway.local_addresses()) {
    re_printf("listening on %J\n", &address);
  }
  std::fflush(stdout);
  // Blocks until a signal handler calls re_cancel.
  re_main(&OnGatewaySignal);
  Logf("stopped");
  return 0;
}

int Run(const ServiceOptions& options) {
  struct sa bind {};
  // Port 0 is a placeholder here, because only the address is being checked. It must be an IP
  // literal and, unless --allow-non-loopback is given, a loopback one.
  if (sa_set_str(&bind, options.bind_address.c_str(), 0) != 0) {
    std::fprintf(stderr, "tellaro-service: %s is not an IP address\n", options.bind_address.c_str());
    return 2;
  }
  if (!sa_is_loopback(&bind) && !options.allow_non_loopback) {
    std::fprintf(stderr,
                 "tellaro-service: refusing to listen on %s, which is not a loopback address; this is a "
                 "test tool (use --allow-non-loopback to insist)\n",
                 options.bind_address.c_str());
    return 2;
  }

  AccountStore store(AccountsFile(options.data_folder));
  std::string error;
  // The demo account is saved before Load, so the Load that follows reads it back from the file.
  if (!EnsureDemoAccount(store)) {
    return 1;
  }
  if (!store.Load(error)) {
    std::fprintf(stderr, "tellaro-service: %s\n", error.c_str());
    return 1;
  }

  struct sa peer {};
  // Without --gateway the zero-filled peer stays unused, because only RunGateway receives it.
  if (options.gateway_peer && sa_decode(&peer, options.gateway_peer->c_str(), options.gateway_peer->size()) != 0) {
    std::fprintf(stderr, "tellaro-service: --gateway takes IP:PORT, not %s\n", options.gateway_peer->c_str());
    return 2;
  }

  int status = 0;
  if (libre_init() != 0) {
    std::fprintf(stderr, "tellaro-service: cannot initialise libre\n");
    return 1;
  }
  // Initialised in both modes, so the tmr_cancel after a service run is valid even when no signal
  // armed the timer.
  tmr_init(&shutdown_timer);
  if (options.gateway_peer) {
    status = RunGateway(options, store, peer);
  } else {
    SipService service(options, store);
    if (!service.Start()) {
      status = 1;
    } else {
      std::printf("tellaro-service: TEST AND DEMO TOOL standing in for the calling service\n");
      std::printf("accounts: %s (%zu)\n", store.file().c_str(), store.accounts().size());
      for (const TestNumberEntry& entry : TestNumbers()) {
        std::printf("  number %.*s  %.*s\n", static_cast<int>(entry.number.size()), entry.number.data(),
                    static_cast<int>(entry.description.size()), entry.description.data());
      }
      for (const struct sa& address : service.local_addresses()) {
        re_printf("listening on %J\n", &address);
      }
      std::fflush(stdout);
      running_service = &service;
      re_main(&OnSignal);
      running_service = nullptr;
      // The loop can end before the grace timer fires, so the timer is cancelled before
      // libre_close.
      tmr_cancel(&shutdown_timer);
      Logf("stopped");
    }
  }
  libre_close();
  return status;
}

}  // namespace

// Exit status 2 means the command line or its input was unusable, and 1 means a runtime failure.
int main(int argc, char** argv) {
  std::string error;
  const auto command = ParseCommandLine(argc, argv, error);
  if (!command) {
    std::fprintf(stderr, "tellaro-service: %s\n\n%s", error.c_str(), UsageText().c_str());
    return 2;
  }
  // kRun leaves the switch and goes on to Run, while the other actions return their own status.
  switch (command->action) {
    case CommandLine::Action::kHelp: std::printf("%s", UsageText().c_str()); return 0;
    case CommandLine::Action::kAddAccount: return AddAccount(command->add_account);
    case CommandLine::Action::kRun: break;
  }
  return Run(command->options);
}
