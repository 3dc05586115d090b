/*
 * Starts helper programs for the service tests and watches them from outside. Every start goes
 * through spawn, which resolves the program in PATH before fork, redirects the child's standard
 * streams to files or a pipe, and optionally enters a network namespace before execve.
 * spawn_process and read_output give the child a C-locale environment, while spawn_phone passes
 * this process's own environment. wait_for_text polls a log file for a marker, process_running
 * reaps a child without blocking, and wait_process builds a deadline on top of it. A child must be
 * reaped by exactly one of these waits.
 */
#include "child_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "support/c_locale_environment.h"
#include "support/read_file.h"

namespace tellaro::service::testing {

namespace {

// PATH lookup done before forking, so the child only makes async-signal-safe calls.
std::string resolve_program(const std::string& program) {
  // A name that already contains a slash is used as given, as execve would treat it as a path.
  if (program.find('/') != std::string::npos) {
    return program;
  }
  const char* path = std::getenv("PATH");
  // Each colon-separated entry is tried in order; for PATH "/usr/local/bin:/usr/bin" and "sipp",
  // /usr/local/bin/sipp is tried before /usr/bin/sipp.
  std::string_view rest = path != nullptr ? path : "/usr/bin:/bin";
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const std::string candidate = std::string(rest.substr(0, colon)) + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    // The last entry has no colon after it, so the whole remainder is tried and the loop then
    // ends.
    rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
  }
  // When no entry holds an executable, the bare name goes to execve, which then fails and the
  // child exits 127.
  return program;
}

void redirect(int target, const char* file, int flags) {
  // Files created here are readable and writable by the owner only.
  const int fd = ::open(file, flags, 0600);
  // When the file cannot be opened, the target keeps the descriptor inherited from the parent;
  // when open already returned the target number, it is kept as is.
  if (fd >= 0 && fd != target) {
    ::dup2(fd, target);
    ::close(fd);
  }
}

// Forks and runs `program` in `environment`; the child's standard input, output and error are
// `in`, `out` and `err` (file names), or the descriptor `out_fd` for its output when that is set.
// With `network` (a network namespace's file descriptor) it runs in that namespace.
pid_t spawn(const std::string& program, const std::vector<std::string>& arguments, char** environment,
            const std::filesystem::path& out, const std::filesystem::path& err, const std::filesystem::path& in,
            int out_fd = -1, int network = -1) {
  const std::string resolved = resolve_program(program);
  std::vector<char*> argv;
  // argv[0] is the name as given, not the resolved path; fork duplicates the parent's memory, so
  // these pointers stay valid in the child.
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  // Taken before fork so the child can tell whether its parent died before PR_SET_PDEATHSIG took
  // effect.
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // A test that crashes or is killed by its timeout must not leave a server
    // holding its ports for the tests that follow.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A different parent here means the original one already exited, and the death signal would
    // never arrive.
    if (::getppid() != parent) {
      ::_exit(127);
    }
    if (network >= 0 && ::setns(network, CLONE_NEWNET) != 0) {
      ::_exit(127);
    }
    // Standard input is set up before output and error, so a failure in a later step leaves the
    // earlier ones in place.
    redirect(0, in.c_str(), O_RDONLY);
    if (out_fd >= 0) {
      ::dup2(out_fd, 1);
      ::close(out_fd);
    } else {
      // O_APPEND keeps earlier output when the same file is reused across starts.
      redirect(1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND);
    }
    redirect(2, err.c_str(), O_WRONLY | O_CREAT | O_APPEND);
    ::execve(resolved.c_str(), argv.data(), environment);
    ::_exit(127);
  }
  // The parent gets the child's pid, or -1 when fork failed.
  return pid;
}

}  // namespace

pid_t spawn_process(const std::string& program, const std::vector<std::string>& arguments,
                    const std::filesystem::path& out, const std::filesystem::path& err, const std::filesystem::path& in,
                    int network) {
  tellaro::testing::CLocaleEnvironment environment;
  // CLocaleEnvironment stays alive until spawn returns, and the child's copy of the environment is
  // made at fork.
  return spawn(program, arguments, environment.get(), out, err, in, -1, network);
}

pid_t spawn_phone(const std::string& program, const std::vector<std::string>& arguments,
                  const std::filesystem::path& out, const std::filesystem::path& err) {
  // Standard input is always /dev/null for the phone.
  return spawn(program, arguments, environ, out, err, "/dev/null");
}

std::string read_output(const std::string& program, const std::vector<std::string>& arguments) {
  int pipe_ends[2];
  // O_CLOEXEC stops the child from inheriting the read end; dup2 onto descriptor 1 gives a copy
  // without that flag, so the write end survives execve as standard output.
  if (::pipe2(pipe_ends, O_CLOEXEC) != 0) {
    return {};
  }
  tellaro::testing::CLocaleEnvironment environment;
  // The empty output path goes unused, because the pipe's write end replaces it.
  const pid_t pid = spawn(program, arguments, environment.get(), {}, "/dev/null", "/dev/null", pipe_ends[1]);
  ::close(pipe_ends[1]);
  std::string output;
  char buffer[4096];
  // Reads until end of file (n == 0), retries on EINTR and stops on any other error; when spawn
  // failed, nothing is read.
  for (ssize_t n; pid > 0 && (n = ::read(pipe_ends[0], buffer, sizeof buffer)) != 0;) {
    if (n > 0) {
      output.append(buffer, static_cast<std::size_t>(n));
    } else if (errno != EINTR) {
      break;
    }
  }
  ::close(pipe_ends[0]);
  // Reaps the child so it does not remain a zombie; its exit status is discarded.
  if (pid > 0) {
    ::waitpid(pid, nullptr, 0);
  }
  return output;
}

bool wait_for_text(const std::filesystem::path& file, const std::string& text,
                   std::chrono::steady_clock::duration timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The whole file is read again on each poll, every 20 ms, until the text appears.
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
  // waitpid returns 0 while the child still runs; any result other than pid, including -1, counts
  // as running.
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
    // A reaped child returns its status at once, even when the deadline has already passed.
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
