// Runs tellaro-service as a child process on an ephemeral loopback port with its own data folder.
#pragma once

#include <sys/types.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tellaro::service::testing {

class ServiceProcess {
 public:
  ServiceProcess();
  ~ServiceProcess();
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  // Runs `tellaro-service add-account ...` against this data folder; returns its exit status.
  int add_account(const std::string& name, const std::string& password, const std::string& balance,
                  bool challenge_balance = false);
  // The same with the password argument "-": the command reads `input` from standard input.
  int add_account_from_input(const std::string& name, const std::string& input, const std::string& balance);

  // Starts the service with `arguments` (plus an ephemeral port and the data folder) and waits
  // until it reports its listening address. False when it did not come up. Output and log
  // start empty on every start. With `network` (a network namespace's file descriptor) it runs
  // in that namespace.
  bool start(const std::vector<std::string>& arguments = {}, int network = -1);

  // Sends `signal`, then waits; returns the exit status, or -1 when it had to be killed.
  int stop(int signal = SIGTERM);

  bool running() const { return pid_ > 0; }
  std::uint16_t port() const { return port_; }
  // The running service's process id, or -1 (for fault tests that pause or kill it).
  pid_t pid() const { return pid_; }
  const std::filesystem::path& data_folder() const { return folder_; }
  std::string output() const;
  std::string log() const;
  // Waits until the log contains `text`.
  bool wait_for_log(const std::string& text) const;

  static std::filesystem::path executable();

 private:
  int run_to_end(const std::vector<std::string>& arguments, const std::filesystem::path& in = "/dev/null");

  std::filesystem::path folder_;
  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace tellaro::service::testing
