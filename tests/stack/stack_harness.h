// Test fixtures for the stack: an endpoint on loopback that records its
// callbacks, unused loopback ports, and sipp runs.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "stack/endpoint.h"
#include "support/unused_udp_port.h"

namespace tellaro::stack::test {

constexpr auto kWait = std::chrono::seconds(20);

using ::tellaro::testing::UnusedUdpPort;
using ::tellaro::testing::UnusedUdpPorts;
bool UdpPortBound(std::uint16_t port);

// Everything the endpoint reported, in order.
struct Event {
  enum Kind { kRegState, kIncoming, kCallState, kMediaState, kDialog, kRefused } kind;
  int id = -1;
  int code = 0;           // registration code, call state number, or refusal code
  std::string text;       // Call-ID for kDialog, the caller for kRefused
};

class TestEndpoint {
 public:
  // One call at a time, plus `extra_incoming_calls` incoming ones offered to on_incoming.
  explicit TestEndpoint(unsigned extra_incoming_calls = 0);
  ~TestEndpoint();

  Endpoint& operator*() { return *endpoint_; }
  Endpoint* operator->() { return endpoint_.get(); }
  std::uint16_t port() const { return port_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

  // What to do on an incoming call (on the stack thread); default: answer 180.
  // Set it with SetOnIncoming once the endpoint runs.
  std::function<void(CallId)> on_incoming;
  // Told each new dialog's Call-ID (on the stack thread) before its first message.
  std::function<void(const std::string&)> on_dialog;
  // Sets on_incoming under the stack's lock, which the stack thread holds when it reads it.
  void SetOnIncoming(std::function<void(CallId)> handler);

  // Waits until an event matching `match` arrives after `from` (an index into events()).
  bool WaitFor(const std::function<bool(const Event&)>& match, std::size_t from = 0,
               std::chrono::seconds timeout = kWait);
  bool WaitForCallState(CallState state, std::size_t from = 0, std::chrono::seconds timeout = kWait);
  std::vector<Event> events() const;
  std::vector<int> CallStates() const;

 private:
  void Record(Event event);

  std::unique_ptr<Endpoint> endpoint_;
  std::uint16_t port_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Event> events_;
};

// A sipp process on 127.0.0.1 running one scenario from tests/stack/sipp.
class Sipp {
 public:
  // `remote` is "host:port" of the phone, used by client scenarios.
  Sipp(const std::string& scenario, std::uint16_t port, const std::vector<std::string>& extra_args = {},
       const std::string& remote = "");
  ~Sipp();
  // Waits for sipp to end; true when the scenario completed.
  bool Succeeded();

 private:
  std::string scenario_path_;
  int pid_ = -1;
  int exit_code_ = -1;
};

}  // namespace tellaro::stack::test
