// Runs kamailio as a registrar and record-routing proxy on a free loopback port, with the
// configuration kept beside these tests and its output in a folder of its own.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace tellaro::service::testing {

class KamailioProcess {
 public:
  KamailioProcess();
  ~KamailioProcess();
  KamailioProcess(const KamailioProcess&) = delete;
  KamailioProcess& operator=(const KamailioProcess&) = delete;

  // Starts it and waits until it listens; false when it did not come up.
  bool start();
  std::uint16_t port() const { return port_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  // Waits until the registrar has saved a binding for `user`.
  bool wait_for_registration(const std::string& user) const;
  std::string log() const;

 private:
  std::filesystem::path folder_;
  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace tellaro::service::testing
