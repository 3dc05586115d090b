/*
 * Gives tests separate Linux network namespaces to act as hosts. A NetworkHost keeps its namespace
 * alive through a paused child process, holds an open descriptor to it, and starts programs there
 * through spawn_process with that descriptor. It tracks those programs so the destructor can kill
 * any not yet waited for. Command, Ip and Nft run system tools inside the namespace, with output
 * in numbered files. Run and InsideHost execute code in the namespace from a joined thread or from
 * the calling thread. NetworkLabMissing returns an empty string when the machine can run all of
 * this, or the reason it cannot.
 */
#include "support/network_host.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/read_file.h"
#include "tests/service/child_process.h"

namespace tellaro::testing {

namespace {

using service::testing::spawn_process;
using service::testing::wait_process;

// The longest a single ip or nft command may run.
constexpr auto kCommandWait = std::chrono::seconds(30);

// ip and nft live in sbin, which an ordinary user's PATH may leave out.
std::string SystemProgram(const std::string& name) {
  for (const char* folder : {"/usr/sbin/", "/sbin/", "/usr/bin/", "/bin/"}) {
    const std::string path = folder + name;
    if (::access(path.c_str(), X_OK) == 0) return path;
  }
  // The bare name comes back when no folder has it; NetworkLabMissing treats a result without '/'
  // as missing.
  return name;
}

bool HasNetAdmin() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("CapEff:", 0) == 0) {
      constexpr unsigned long long kNetAdmin = 1ULL << 12;
      // CapEff is a hex mask of effective capabilities, and bit 12 is CAP_NET_ADMIN; substr(7)
      // skips "CapEff:".
      return (std::stoull(line.substr(7), nullptr, 16) & kNetAdmin) != 0;
    }
  }
  return false;
}

// Makes a child that sits in a new network namespace until it is killed or
// the thread that made it ends. Only async-signal-safe calls after fork.
pid_t StartHolder() {
  int ready[2];
  // The pipe lets the parent wait until the child has actually entered its new namespace.
  if (::pipe2(ready, O_CLOEXEC) != 0) return -1;
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, the child already has another parent and exits
    // rather than linger.
    if (::getppid() != parent || ::unshare(CLONE_NEWNET) != 0) ::_exit(1);
    const char byte = 1;
    if (::write(ready[1], &byte, 1) != 1) ::_exit(1);
    while (true) ::pause();
  }
  ::close(ready[1]);
  char byte = 0;
  const bool made = pid > 0 && ::read(ready[0], &byte, 1) == 1;
  ::close(ready[0]);
  // A child that failed to signal is killed and reaped. A failed fork returns its -1 through the
  // final return.
  if (pid > 0 && !made) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return -1;
  }
  return pid;
}

}  // namespace

std::string NetworkLabMissing() {
  if (!HasNetAdmin()) return "the network lab needs root (CAP_NET_ADMIN)";
  if (::access("/dev/net/tun", R_OK | W_OK) != 0) return "the network lab needs /dev/net/tun";
  for (const char* program : {"ip", "nft"}) {
    if (SystemProgram(program).find('/') == std::string::npos) {
      return std::string("the network lab needs ") + program;
    }
  }
  NetworkHost probe;
  if (!probe.ok()) return "no network namespace can be made here";
  return "";
}

NetworkHost::NetworkHost() {
  holder_ = StartHolder();
  if (holder_ < 0) return;
  // The holder's namespace is reached through its /proc entry as long as the holder lives.
  path_ = "/proc/" + std::to_string(holder_) + "/ns/net";
  network_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  // A namespace whose loopback cannot be brought up is given up, leaving network_ at -1.
  if (network_ < 0 || !Ip({"link", "set", "lo", "up"})) {
    if (network_ >= 0) ::close(network_);
    network_ = -1;
  }
}

NetworkHost::NetworkHost(Here)
    : path_("/proc/" + std::to_string(::getpid()) + "/task/" + std::to_string(::gettid()) + "/ns/net") {
  network_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
}

NetworkHost::~NetworkHost() {
  // Only programs not yet waited for remain listed, so already reaped pids are never signalled.
  for (const pid_t program : programs_) {
    ::kill(program, SIGKILL);
    ::waitpid(program, nullptr, 0);
  }
  if (network_ >= 0) ::close(network_);
  if (holder_ > 0) {
    ::kill(holder_, SIGKILL);
    ::waitpid(holder_, nullptr, 0);
  }
}

// Names are unique per host: "imp0", "imp1" and so on.
std::string NetworkHost::NewDeviceName(const std::string& prefix) { return prefix + std::to_string(next_device_++); }

pid_t NetworkHost::Spawn(const std::string& program, const std::vector<std::string>& arguments, const std::string& out,
                         const std::string& err, const std::string& in) {
  if (!ok()) return -1;
  const pid_t pid = spawn_process(program, arguments, out, err, in, network_);
  if (pid > 0) programs_.push_back(pid);
  return pid;
}

int NetworkHost::Wait(pid_t program, std::chrono::steady_clock::duration timeout) {
  // The pid is dropped from the list before waiting, so the destructor never kills a pid that has
  // been reaped and possibly reused.
  programs_.erase(std::remove(programs_.begin(), programs_.end(), program), programs_.end());
  return wait_process(program, timeout);
}

::testing::AssertionResult NetworkHost::Command(const std::string& program, const std::vector<std::string>& arguments,
                                                std::string* output, const std::string& in) {
  // Each command gets its own numbered output and error files, so earlier results are never
  // overwritten.
  const std::string name = std::to_string(commands_++);
  const std::string out = folder_.File(name + ".out");
  const std::string err = folder_.File(name + ".err");
  // Running through env with LC_ALL=C keeps tool messages in untranslated English.
  std::vector<std::string> all{"LC_ALL=C", SystemProgram(program)};
  all.insert(all.end(), arguments.begin(), arguments.end());
  const pid_t pid = Spawn("/usr/bin/env", all, out, err, in);
  if (pid < 0) return ::testing::AssertionFailure() << "cannot start " << program;
  const int status = Wait(pid, kCommandWait);
  if (output != nullptr) *output = ReadFile(out);
  if (status == 0) return ::testing::AssertionSuccess();
  std::ostringstream command;
  for (const std::string& word : all) command << word << ' ';
  // The message repeats the full command line, exit status, stderr and stdout.
  return ::testing::AssertionFailure() << command.str() << "exited with " << status << ": " << ReadFile(err)
                                       << ReadFile(out);
}

::testing::AssertionResult NetworkHost::Ip(const std::vector<std::string>& arguments, std::string* output) {
  return Command("ip", arguments, output);
}

::testing::AssertionResult NetworkHost::Nft(const std::string& rules) {
  // The rules file takes the number the next Command is about to use, so it sits beside that
  // command's .out and .err files.
  const std::string file = folder_.File(std::to_string(commands_) + ".nft");
  std::ofstream(file) << rules;
  return Command("nft", {"-f", file});
}

::testing::AssertionResult NetworkHost::Sysctl(const std::string& name, const std::string& value) {
  std::string path = "/proc/sys/" + name;
  // Index 10 is just past "/proc/sys/", so only dots in the name become slashes:
  // "net.ipv4.ip_forward" becomes "/proc/sys/net/ipv4/ip_forward".
  std::replace(path.begin() + 10, path.end(), '.', '/');
  bool written = false;
  // /proc/sys/net shows the namespace of the thread that opens it.
  Run([&] {
    std::ofstream file(path);
    file << value << '\n';
    file.flush();
    written = file.good();
  });
  if (written) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "cannot write " << value << " to " << path;
}

void NetworkHost::Run(const std::function<void()>& work) {
  // A fresh thread joins the namespace so the caller's thread stays where it is. Joining before
  // return keeps everything `work` captured by reference alive.
  std::thread([&] {
    if (::setns(network_, CLONE_NEWNET) != 0) {
      ADD_FAILURE() << "cannot join the host's network namespace";
      return;
    }
    work();
  }).join();
}

InsideHost::InsideHost(const NetworkHost& host) {
  // The calling thread's current namespace is saved so the destructor can return to it.
  previous_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
  entered_ = previous_ >= 0 && ::setns(host.network_fd(), CLONE_NEWNET) == 0;
}

InsideHost::~InsideHost() {
  // Only a thread that actually entered the namespace tries to go back.
  if (entered_ && ::setns(previous_, CLONE_NEWNET) != 0) ADD_FAILURE() << "cannot leave the host's network";
  if (previous_ >= 0) ::close(previous_);
}

}  // namespace tellaro::testing
