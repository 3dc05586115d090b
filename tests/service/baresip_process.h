// Runs baresip as a second user agent without sound hardware: it sends a sine as its
// microphone, answers calls by itself, and records what it hears into a WAV file.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace tellaro::service::testing {

class BaresipProcess {
 public:
  // Registers `user` at the registrar `registrar` ("host:port") once started; talks in a
  // sine of `tone_hz`.
  BaresipProcess(const std::string& user, const std::string& registrar, int tone_hz);
  ~BaresipProcess();
  BaresipProcess(const BaresipProcess&) = delete;
  BaresipProcess& operator=(const BaresipProcess&) = delete;

  // Starts it; with `dial` set it calls that URI at once.
  bool start(const std::string& dial = "");
  // Ends it (the recording is complete afterwards); its exit status.
  int stop();
  // What it heard in its last call, as it decoded it; empty when it recorded nothing.
  std::filesystem::path recording() const;
  std::string log() const;

 private:
  std::filesystem::path folder_;
  pid_t pid_ = -1;
};

}  // namespace tellaro::service::testing
