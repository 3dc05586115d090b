// A host of the network lab: a network namespace of its own, held by a
// sleeping child process, in which a test runs programs and functions. Needs
// root (CAP_NET_ADMIN); see NetworkLabMissing.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace tellaro::testing {

// Why the network lab cannot run here ("" when it can): it needs CAP_NET_ADMIN,
// new network namespaces, /dev/net/tun, ip and nft.
std::string NetworkLabMissing();

// Skips the test, with the reason, where the network lab cannot run.
#define TELLARO_SKIP_WITHOUT_NETWORK_LAB()                                           \
  do {                                                                               \
    const std::string tellaro_lab_missing = ::tellaro::testing::NetworkLabMissing(); \
    if (!tellaro_lab_missing.empty()) GTEST_SKIP() << tellaro_lab_missing;           \
  } while (false)

class NetworkHost {
 public:
  // A new namespace with its loopback up; ok() tells whether it was made.
  NetworkHost();
  // The namespace the calling thread is in (the test's own), for links
  // between the test and a host. It is left as it is on destruction.
  struct Here {};
  explicit NetworkHost(Here);
  // Ends every program started in the host and lets the namespace go, and
  // with it its devices, addresses, routes and rules.
  ~NetworkHost();
  NetworkHost(const NetworkHost&) = delete;
  NetworkHost& operator=(const NetworkHost&) = delete;

  bool ok() const { return network_ >= 0; }
  // The namespace's file descriptor, for code that starts programs in it itself.
  int network_fd() const { return network_; }
  // The namespace as a file, for `ip ... netns PATH` and programs that join it themselves.
  const std::string& NamespacePath() const { return path_; }
  // A device name not yet handed out in this host: prefix0, prefix1, ...
  std::string NewDeviceName(const std::string& prefix);

  // Starts `program` in the host with its output in `out` and `err`; the
  // host ends it on destruction unless it was waited for. Call it from a
  // thread that outlives the program (not from inside Run): a child dies
  // with the thread that started it, so that no test leaves one behind.
  pid_t Spawn(const std::string& program, const std::vector<std::string>& arguments, const std::string& out,
              const std::string& err, const std::string& in = "/dev/null");
  // Waits for a program Spawn started (killing it after `timeout`); its exit status, -1 when killed.
  int Wait(pid_t program, std::chrono::steady_clock::duration timeout);
  // Runs `program` to its end in the host under LC_ALL=C; fails with its
  // output when it cannot be started or does not exit with 0. `output`, when
  // given, receives its standard output.
  ::testing::AssertionResult Command(const std::string& program, const std::vector<std::string>& arguments,
                                     std::string* output = nullptr, const std::string& in = "/dev/null");
  // `ip ARGUMENTS` in the host.
  ::testing::AssertionResult Ip(const std::vector<std::string>& arguments, std::string* output = nullptr);
  // Loads the nft ruleset `rules` (nft -f syntax) in the host.
  ::testing::AssertionResult Nft(const std::string& rules);
  // Writes `value` to the network sysctl `name` (net.ipv4.ip_forward) of the host.
  ::testing::AssertionResult Sysctl(const std::string& name, const std::string& value);

  // Runs `work` on a thread that has joined the namespace and waits for it.
  // Sockets it makes belong to the host, and so do threads it starts, which
  // may outlive it.
  void Run(const std::function<void()>& work);

 private:
  int network_ = -1;
  std::string path_;
  // The holder of a namespace of the host's own; -1 for Here.
  pid_t holder_ = -1;
  int next_device_ = 0;
  std::vector<pid_t> programs_;
  TempFolder folder_;
  int commands_ = 0;
};

// Moves the calling thread into a host for its lifetime, so that what the
// test builds on that thread (a whole phone, whose stack thread starts there
// too) lives on the host's network. Threads started meanwhile stay there.
class InsideHost {
 public:
  explicit InsideHost(const NetworkHost& host);
  ~InsideHost();
  InsideHost(const InsideHost&) = delete;
  InsideHost& operator=(const InsideHost&) = delete;
  bool ok() const { return entered_; }

 private:
  int previous_ = -1;
  bool entered_ = false;
};

}  // namespace tellaro::testing
