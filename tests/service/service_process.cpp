/*
 * Runs the service binary as a child process for tests, giving each instance a fresh temporary
 * folder that holds the data directory and the captured stdout and stderr files, and deleting that
 * folder on destruction. One-shot commands such as add-account go through run_to_end, which spawns
 * the binary and waits for it up to the stop timeout. start launches the long-running service on
 * port 0 and polls its stdout until the listening line reveals the port it got. pid_ is the shared
 * state: start sets it, and stop or an early exit during startup resets it to -1; the destructor
 * calls stop only while it is positive.
 */
#include "service_process.h"

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "child_process.h"
#include "support/read_file.h"

namespace tellaro::service::testing {
namespace {

// Upper bound for startup and for wait_for_log; both poll every kPoll.
constexpr auto kStartTimeout = std::chrono::seconds(30);
// Upper bound wait_process gets for one-shot commands and for stop.
constexpr auto kStopTimeout = std::chrono::seconds(30);
constexpr auto kPoll = std::chrono::milliseconds(20);

}  // namespace

std::filesystem::path ServiceProcess::executable() {
  return std::filesystem::path(TELLARO_BINARY_DIR) / "service" / "tellaro-service";
}

ServiceProcess::ServiceProcess() {
  // mkdtemp replaces the trailing XXXXXX in place, so the buffer itself becomes the folder name;
  // on failure folder_ stays empty.
  std::string pattern = (std::filesystem::temp_directory_path() / "tellaro-service-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) != nullptr) {
    folder_ = pattern;
  }
}

ServiceProcess::~ServiceProcess() {
  if (pid_ > 0) {
    stop();
  }
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(folder_, ec);
}

int ServiceProcess::run_to_end(const std::vector<std::string>& arguments, const std::filesystem::path& in) {
  const pid_t pid =
      spawn_process(executable().string(), arguments, folder_ / "command.out", folder_ / "command.err", in);
  // -1 means the spawn itself failed; otherwise the result is whatever wait_process reports.
  return pid < 0 ? -1 : wait_process(pid, kStopTimeout);
}

int ServiceProcess::add_account(const std::string& name, const std::string& password, const std::string& balance,
                                bool challenge_balance) {
  std::vector<std::string> arguments{"add-account", name, password, balance, "--data-dir", folder_.string()};
  if (challenge_balance) {
    arguments.emplace_back("--challenge-balance");
  }
  return run_to_end(arguments);
}

int ServiceProcess::add_account_from_input(const std::string& name, const std::string& input,
                                           const std::string& balance) {
  const std::filesystem::path input_file = folder_ / "command.in";
  // The temporary stream is flushed and closed at the end of this statement, so the file is
  // complete before the command reads it.
  std::ofstream(input_file) << input;
  const int status = run_to_end({"add-account", name, "-", balance, "--data-dir", folder_.string()}, input_file);
  std::filesystem::remove(input_file);
  return status;
}

bool ServiceProcess::start(const std::vector<std::string>& arguments, int network) {
  // Port 0 lets the system choose a free port; the real one is read back from the listening line
  // below.
  std::vector<std::string> all{"--port", "0", "--data-dir", folder_.string()};
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::error_code ignored;
  // Old captures are removed first, so a listening line from an earlier run cannot be mistaken for
  // this one.
  std::filesystem::remove(folder_ / "service.out", ignored);
  std::filesystem::remove(folder_ / "service.err", ignored);
  pid_ =
      spawn_process(executable().string(), all, folder_ / "service.out", folder_ / "service.err", "/dev/null", network);
  if (pid_ < 0) {
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
  // "listening on ADDRESS:PORT", on loopback unless the arguments bind another address.
  const std::string marker = "listening on ";
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string out = output();
    const std::size_t at = out.find(marker);
    // A match counts only once a newline follows the marker, so a half-written line with a partial
    // port is not parsed.
    const std::size_t end = at == std::string::npos ? at : out.find('\n', at);
    if (end != std::string::npos) {
      port_ = static_cast<std::uint16_t>(std::stoi(out.substr(out.rfind(':', end) + 1)));
      return true;
    }
    // A service that exits before printing the marker ends the wait at once instead of running out
    // the timeout.
    if (!process_running(pid_)) {
      pid_ = -1;
      return false;
    }
    std::this_thread::sleep_for(kPoll);
  }
  return false;
}

int ServiceProcess::stop(int signal) {
  if (pid_ <= 0) {
    return -1;
  }
  ::kill(pid_, signal);
  // pid_ is cleared whatever the status, so a later stop or the destructor does not signal this
  // process again.
  const int status = wait_process(pid_, kStopTimeout);
  pid_ = -1;
  return status;
}

std::string ServiceProcess::output() const { return tellaro::testing::ReadFile(folder_ / "service.out"); }

std::string ServiceProcess::log() const { return tellaro::testing::ReadFile(folder_ / "service.err"); }

bool ServiceProcess::wait_for_log(const std::string& text) const {
  // Reuses the startup timeout; the whole stderr file is reread on each poll.
  const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (log().find(text) != std::string::npos) {
      return true;
    }
    std::this_thread::sleep_for(kPoll);
  }
  return false;
}

}  // namespace tellaro::service::testing
