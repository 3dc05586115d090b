#include "child_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "support/read_file.h"

namespace tellaro::service::testing {

namespace {

// PATH lookup done before forking, so the child only makes async-signal-safe calls.
std::string resolve_program(const std::string& program) {
  if (program.find('/') != std::string::npos) {
    return program;
  }
  const char* path = std::getenv("PATH");
  std::string_view rest = path != nullptr ? path : "/usr/bin:/bin";
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const std::string candidate = std::string(rest.substr(0, colon)) + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
  }
  return program;
}

void redirect(int target, const char* file, int flags) {
  const int fd = ::open(file, flags, 0600);
  if (fd >= 0 && fd != target) {
    ::dup2(fd, target);
    ::close(fd);
  }
}

}  // namespace

pid_t spawn_process(const std::string& program, const std::vector<std::string>& arguments,
                    const std::filesystem::path& out, const std::filesystem::path& err, const std::filesystem::path& in,
                    int network) {
  const std::string resolved = resolve_program(program);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // A test that crashes or is killed by its timeout must not leave a server
    // holding its ports for the tests that follow.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) {
      ::_exit(127);
    }
    if (network >= 0 && ::setns(network, CLONE_NEWNET) != 0) {
      ::_exit(127);
    }
    redirect(0, in.c_str(), O_RDONLY);
    redirect(1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND);
    redirect(2, err.c_str(), O_WRONLY | O_CREAT | O_APPEND);
    ::execv(resolved.c_str(), argv.data());
    ::_exit(127);
  }
  return pid;
}

bool wait_for_text(const std::filesystem::path& file, const std::string& text,
                   std::chrono::steady_clock::duration timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (tellaro::testing::ReadFile(file).find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

bool process_running(pid_t pid, int* status) {
  int raw = 0;
  if (::waitpid(pid, &raw, WNOHANG) != pid) {
    return true;
  }
  if (status != nullptr) {
    *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }
  return false;
}

int wait_process(pid_t pid, std::chrono::steady_clock::duration timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    int status = 0;
    if (!process_running(pid, &status)) {
      return status;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace tellaro::service::testing
