#include "kamailio_process.h"

#include <chrono>
#include <csignal>
#include <cstdlib>

#include "child_process.h"
#include "support/read_file.h"
#include "support/unused_udp_port.h"

namespace tellaro::service::testing {
namespace {

constexpr auto kWait = std::chrono::seconds(30);

}  // namespace

KamailioProcess::KamailioProcess() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tellaro-kamailio-XXXXXX").string();
  if (::mkdtemp(pattern.data()) != nullptr) {
    folder_ = pattern;
  }
}

KamailioProcess::~KamailioProcess() {
  if (pid_ > 0) {
    // The main process takes its workers down with it.
    ::kill(pid_, SIGTERM);
    wait_process(pid_, kWait);
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

bool KamailioProcess::start() {
  port_ = tellaro::testing::UnusedUdpPort();
  const std::string config = std::string(TELLARO_SOURCE_DIR) + "/tests/service/kamailio/registrar_proxy.cfg";
  // -DD: stay in the foreground; -E: log to standard error; small memory pools, as a test
  // needs little.
  pid_ = spawn_process(
      "kamailio", {"-f", config, "-DD", "-E", "-l", "udp:" + address(), "-Y", folder_.string(), "-m", "16", "-M", "4"},
      folder_ / "kamailio.out", folder_ / "kamailio.err");
  return pid_ > 0 && wait_for_text(folder_ / "kamailio.err", "SO_RCVBUF is finally", kWait) && process_running(pid_);
}

bool KamailioProcess::wait_for_registration(const std::string& user) const {
  return wait_for_text(folder_ / "kamailio.err", "registered " + user + "\n", kWait);
}

std::string KamailioProcess::log() const { return tellaro::testing::ReadFile(folder_ / "kamailio.err"); }

}  // namespace tellaro::service::testing
