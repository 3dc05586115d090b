#include "stack_harness.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "support/c_locale_environment.h"

namespace tellaro::stack::test {

// /proc/net/udp lists each socket's local address as hex IP:PORT in the second field, so port 5060
// appears with the suffix ":13C4"; the first line is a header. Only this IPv4 table is read.
bool UdpPortBound(std::uint16_t port) {
  std::ifstream table("/proc/net/udp");
  // Room for ':' plus four hex digits and the terminator; a 16-bit port never needs more than four
  // digits.
  char wanted[8];
  std::snprintf(wanted, sizeof wanted, ":%04X", port);
  std::string line;
  std::getline(table, line);
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local;
    fields >> slot >> local;
    if (local.size() > 5 && local.compare(local.size() - 5, 5, wanted) == 0) return true;
  }
  return false;
}

TestEndpoint::TestEndpoint(unsigned extra_incoming_calls) {
  Status status;
  endpoint_ = Endpoint::Create(&status);
  EndpointConfig config;
  config.extra_incoming_calls = extra_incoming_calls;
  config.user_agent = "tellaro-test";
  config.local_address = "127.0.0.1";
  // The account's state is read while the callback runs, so the event holds the status as of that
  // moment.
  config.callbacks.on_reg_state = [this](AccountId id) {
    AccountInfo info;
    endpoint_->GetAccountInfo(id, &info);
    Record({Event::kRegState, id, info.last_status_code, info.last_status_text});
  };
  config.callbacks.on_incoming_call = [this](AccountId, CallId id) {
    Record({Event::kIncoming, id, 0, {}});
    // By default every incoming call is answered 180, leaving it ringing for the test to handle.
    if (on_incoming)
      on_incoming(id);
    else
      endpoint_->AnswerCall(id, 180);
  };
  config.callbacks.on_incoming_call_refused = [this](AccountId, const std::string& remote_uri, int code) {
    Record({Event::kRefused, -1, code, remote_uri});
  };
  config.callbacks.on_call_state = [this](CallId id) {
    CallInfo info;
    endpoint_->GetCallInfo(id, &info);
    // The call state is stored as its number in code, and the last status code as text.
    Record({Event::kCallState, id, static_cast<int>(info.state), std::to_string(info.last_status_code)});
  };
  config.callbacks.on_call_media_state = [this](CallId id) {
    CallInfo info;
    endpoint_->GetCallInfo(id, &info);
    Record({Event::kMediaState, id, static_cast<int>(info.media_state), {}});
  };
  config.callbacks.on_dialog_created = [this](const std::string& call_id) {
    // on_dialog runs before the event is recorded, so a waiter on kDialog wakes after the handler
    // has finished.
    if (on_dialog) on_dialog(call_id);
    Record({Event::kDialog, -1, 0, call_id});
  };
  endpoint_->Init(config);
  // Port 0 lets the system pick a free port; the port it chose is written to port_.
  endpoint_->AddUdpTransport(0, &port_);
  endpoint_->Start();
}

TestEndpoint::~TestEndpoint() { endpoint_->Destroy(); }

void TestEndpoint::SetOnIncoming(std::function<void(CallId)> handler) {
  // The stack thread holds this lock when it reads on_incoming, so the handler is never replaced
  // while being read.
  const Endpoint::Lock lock(endpoint_.get());
  on_incoming = std::move(handler);
}

void TestEndpoint::Record(Event event) {
  std::lock_guard lock(mutex_);
  events_.push_back(std::move(event));
  // Every waiter wakes and rescans, since each may be waiting for a different event.
  changed_.notify_all();
}

bool TestEndpoint::WaitFor(const std::function<bool(const Event&)>& match, std::size_t from,
                           std::chrono::seconds timeout) {
  std::unique_lock lock(mutex_);
  // The scan starts at `from` on every wake, so an event that arrived before the call still
  // counts; a `from` past the end matches only later events.
  return changed_.wait_for(lock, timeout, [&] {
    for (std::size_t i = from; i < events_.size(); ++i)
      if (match(events_[i])) return true;
    return false;
  });
}

bool TestEndpoint::WaitForCallState(CallState state, std::size_t from, std::chrono::seconds timeout) {
  return WaitFor([state](const Event& e) { return e.kind == Event::kCallState && e.code == static_cast<int>(state); },
                 from, timeout);
}

std::vector<Event> TestEndpoint::events() const {
  std::lock_guard lock(mutex_);
  // Returns a copy so the caller can read it without holding the lock.
  return events_;
}

std::vector<int> TestEndpoint::CallStates() const {
  std::vector<int> states;
  for (const auto& e : events())
    if (e.kind == Event::kCallState && (states.empty() || states.back() != e.code)) states.push_back(e.code);
  return states;
}

Sipp::Sipp(const std::string& scenario, std::uint16_t port, const std::vector<std::string>& extra_args,
           const std::string& remote) {
  // sipp checks status codes when it loads a scenario, so keys are
  // substituted here into a private copy rather than passed with -key.
  std::ifstream in(std::string(TELLARO_SOURCE_DIR) + "/tests/stack/sipp/" + scenario);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> passed;
  // "-key name value" replaces each "[name]" in the text with value and uses up both following
  // arguments; a -key without two arguments after it goes to sipp unchanged.
  for (std::size_t i = 0; i < extra_args.size(); ++i) {
    if (extra_args[i] == "-key" && i + 2 < extra_args.size()) {
      const std::string key = "[" + extra_args[i + 1] + "]";
      for (auto pos = text.find(key); pos != std::string::npos; pos = text.find(key, pos))
        text.replace(pos, key.size(), extra_args[i + 2]);
      i += 2;
    } else {
      passed.push_back(extra_args[i]);
    }
  }
  // mkstemps replaces XXXXXX and keeps the four-character ".xml" suffix, which is why 4 is passed.
  std::string pattern = (std::filesystem::temp_directory_path() / "tellaro-sipp-XXXXXX.xml").string();
  std::vector<char> path(pattern.begin(), pattern.end());
  path.push_back('\0');
  const int file = mkstemps(path.data(), 4);
  (void)!write(file, text.data(), text.size());
  close(file);
  scenario_path_ = path.data();
  // -m 1 runs a single call, and -timeout_error turns the 30 s timeout into a failing exit; errors
  // go to a file beside the scenario, which Succeeded prints.
  std::vector<std::string> args = {"sipp",
                                   "-sf",
                                   scenario_path_,
                                   "-i",
                                   "127.0.0.1",
                                   "-p",
                                   std::to_string(port),
                                   "-mp",
                                   std::to_string(UnusedUdpPorts(tellaro::testing::kSippMediaPorts)),
                                   "-m",
                                   "1",
                                   "-timeout",
                                   "30",
                                   "-timeout_error",
                                   "-nostdin",
                                   "-s",
                                   "100",
                                   "-trace_err",
                                   "-error_file",
                                   scenario_path_ + ".errors"};
  args.insert(args.end(), passed.begin(), passed.end());
  // The phone's address goes last, after all options.
  if (!remote.empty()) args.push_back(remote);
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // sipp's stdout goes to /dev/null.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  tellaro::testing::CLocaleEnvironment environment;
  posix_spawnp(&pid_, "sipp", &actions, nullptr, argv.data(), environment.get());
  posix_spawn_file_actions_destroy(&actions);
  // sipp needs a moment to bind before a phone sends to it. Probing by
  // binding would race with sipp's own bind, so read the socket table.
  for (int i = 0; i < 400 && !UdpPortBound(port); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
}

Sipp::~Sipp() {
  // Only a process whose exit was never collected is stopped and reaped here.
  if (pid_ > 0 && exit_code_ < 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  unlink(scenario_path_.c_str());
  unlink((scenario_path_ + ".errors").c_str());
}

bool Sipp::Succeeded() {
  if (pid_ <= 0) return false;
  // waitpid blocks until sipp ends; caching the code lets later calls return without waiting
  // again.
  if (exit_code_ < 0) {
    int status = 0;
    waitpid(pid_, &status, 0);
    // A process killed by a signal counts as exit code 255.
    exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 255;
  }
  if (exit_code_ != 0) {
    std::ifstream errors(scenario_path_ + ".errors");
    std::fprintf(stderr, "sipp exited with %d:\n%s\n", exit_code_,
                 std::string((std::istreambuf_iterator<char>(errors)), std::istreambuf_iterator<char>()).c_str());
  }
  return exit_code_ == 0;
}

}  // namespace tellaro::stack::test
