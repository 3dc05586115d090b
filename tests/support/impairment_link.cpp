/*
 * Runs the impair_relay program between two network-lab hosts and controls it while a test runs.
 * The constructor starts the relay and waits until "ready" appears in its stdout. It then gives
 * each host's device its address and brings the device up, recording the first failure in made_.
 * Set, Outage and Count each send one text line over the relay's Unix control socket through Tell,
 * one connection per command, and read one line of reply. The destructor stops the relay with
 * SIGTERM.
 */
#include "support/impairment_link.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <sstream>
#include <thread>

#include "support/read_file.h"
#include "tests/service/child_process.h"

namespace tellaro::testing {

namespace {

using service::testing::process_running;
using service::testing::spawn_process;
using service::testing::wait_process;

// How long the constructor polls for the relay's "ready" line before giving up.
constexpr auto kStartWait = std::chrono::seconds(20);

const char* FlowName(Flow flow) {
  switch (flow) {
    // These names are the direction words of the control protocol; Count also matches them against
    // the words of the stats reply.
    case Flow::kAToB: return "a>b";
    case Flow::kBToA: return "b>a";
    case Flow::kBoth: return "both";
  }
  // Reached only by a value outside the enumerators.
  return "both";
}

}  // namespace

// The path is fixed at build time from the binary directory.
std::string ImpairmentLink::RelayProgram() { return TELLARO_BINARY_DIR "/tests/support/impair_relay"; }

ImpairmentLink::ImpairmentLink(NetworkHost& a, const std::string& a_address, NetworkHost& b,
                               const std::string& b_address, std::uint64_t seed)
    : hosts_{&a, &b}, addresses_{a_address, b_address}, devices_{a.NewDeviceName("imp"), b.NewDeviceName("imp")} {
  // The relay takes the control socket path, each side's namespace path with the device to make
  // there, and the seed. Its stdout and stderr go to files in the link's folder, which the loop
  // below reads.
  relay_ = spawn_process(RelayProgram(),
                         {"--control", folder_.File("control"), "--a", a.NamespacePath(), devices_[0], "--b",
                          b.NamespacePath(), devices_[1], "--seed", std::to_string(seed)},
                         folder_.File("relay.out"), folder_.File("relay.err"));
  const auto deadline = std::chrono::steady_clock::now() + kStartWait;
  while (ReadFile(folder_.File("relay.out")).find("ready") == std::string::npos) {
    // A negative pid, a relay that has exited, or the deadline ends the wait, and the relay's
    // stderr goes into made_.
    if (relay_ < 0 || !process_running(relay_) || std::chrono::steady_clock::now() > deadline) {
      made_ = ::testing::AssertionFailure()
              << "the impairment relay did not start: " << ReadFile(folder_.File("relay.err"));
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Checking made_ in the condition stops at the first failed ip command, so its message is the
  // one kept.
  for (int side = 0; side < 2 && made_; ++side) {
    made_ = hosts_[side]->Ip({"address", "add", addresses_[side], "dev", devices_[side]});
    if (made_) made_ = hosts_[side]->Ip({"link", "set", devices_[side], "up"});
  }
}

ImpairmentLink::~ImpairmentLink() {
  // Skipping pids of 0 or less matters because kill with 0 or -1 would signal the whole process
  // group or every process the caller may signal.
  if (relay_ <= 0) return;
  ::kill(relay_, SIGTERM);
  wait_process(relay_, std::chrono::seconds(10));
}

std::string ImpairmentLink::Address(LinkSide side) const {
  const std::string& address = addresses_[static_cast<int>(side)];
  return address.substr(0, address.find('/'));
}

::testing::AssertionResult ImpairmentLink::DefaultRoute(LinkSide side) {
  const int index = static_cast<int>(side);
  return hosts_[index]->Ip({"route", "replace", "default", "dev", devices_[index]});
}

::testing::AssertionResult ImpairmentLink::Set(Flow flow, const Impairment& impairment,
                                               std::optional<std::uint64_t> seed) {
  // Example: "set a>b seed=3 loss=0.1 ge=..." with the settings in Impairment::Text form.
  std::string command = std::string("set ") + FlowName(flow);
  if (seed) command += " seed=" + std::to_string(*seed);
  return Tell(command + " " + impairment.Text());
}

::testing::AssertionResult ImpairmentLink::Outage(Flow flow, std::chrono::milliseconds length) {
  // The length is sent in milliseconds.
  return Tell(std::string("outage ") + FlowName(flow) + " " + std::to_string(length.count()));
}

std::optional<ImpairmentLink::Counts> ImpairmentLink::Count(Flow flow) {
  std::string answer;
  if (!Tell("stats", &answer)) return std::nullopt;
  // "a>b received=N dropped=N b>a received=N dropped=N"
  std::istringstream words(answer);
  std::string name;
  Counts counts;
  while (words >> name) {
    Counts direction;
    std::string received;
    std::string dropped;
    if (!(words >> received >> dropped) || received.rfind("received=", 0) != 0 || dropped.rfind("dropped=", 0) != 0) {
      return std::nullopt;
    }
    // The offsets 9 and 8 skip "received=" and "dropped=".
    direction.received = std::stoull(received.substr(9));
    direction.dropped = std::stoull(dropped.substr(8));
    // With kBoth both directions are summed; otherwise only the matching direction is, and the
    // other is parsed but ignored.
    if (flow == Flow::kBoth || name == FlowName(flow)) {
      counts.received += direction.received;
      counts.dropped += direction.dropped;
    }
  }
  return counts;
}

::testing::AssertionResult ImpairmentLink::Tell(const std::string& command, std::string* answer) {
  // Each command opens its own connection.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = folder_.File("control");
  // The address was zero-initialized and at most size - 1 bytes are copied, so sun_path stays
  // NUL-terminated.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (fd >= 0) ::close(fd);
    return ::testing::AssertionFailure() << "the impairment relay does not answer: "
                                         << ReadFile(folder_.File("relay.err"));
  }
  const std::string line = command + "\n";
  std::string reply;
  // The reply is read one byte at a time up to the newline or end of stream. After a short write
  // the reply stays empty, and that counts as a refusal below.
  if (::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size())) {
    char c = 0;
    while (::read(fd, &c, 1) == 1 && c != '\n') reply += c;
  }
  ::close(fd);
  // The reply is handed back even when it is a refusal.
  if (answer != nullptr) *answer = reply;
  // An empty reply, or one starting with "error", is reported as a failure carrying the command
  // and the reply.
  if (reply.empty() || reply.rfind("error", 0) == 0) {
    return ::testing::AssertionFailure() << "the impairment relay refused \"" << command << "\": " << reply;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace tellaro::testing
