// The stack end to end on loopback: signalling times against a peer, the
// memory of an idle registered endpoint, the CPU of a call with audio, and the
// audio delay between two phones.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <ctime>
#include <fstream>
#include <memory>
#include <mutex>
#include <numbers>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "stack/bridge.h"
#include "stack/endpoint.h"
#include "stack/sound_manager.h"
#include "stack/tone_generator.h"

namespace tellaro::stack {
namespace {

using Clock = std::chrono::steady_clock;
// Bounds every wait in this file, both Phone::Wait and Poll; a benchmark that reaches it skips
// with an error instead of hanging.
constexpr auto kWait = std::chrono::seconds(30);
// Both bridges and the two test ports run at this rate, so a 20 ms frame holds 320 samples.
constexpr unsigned kBridgeRate = 16000;

// A registrar that accepts every REGISTER at once: the smallest loopback
// peer, so that the figure is the stack's own work plus the round trip.
class Registrar {
 public:
  Registrar() : fd_(socket(AF_INET, SOCK_DGRAM, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    address_ = "127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
    thread_ = std::thread([this] { Serve(); });
  }
  ~Registrar() {
    // stop_ is set before the join, and Serve sees it within one 50 ms poll timeout; the socket is
    // closed only after the thread has exited.
    stop_ = true;
    thread_.join();
    close(fd_);
  }
  Registrar(const Registrar&) = delete;
  Registrar& operator=(const Registrar&) = delete;

  const std::string& address() const { return address_; }

 private:
  // Builds a 200 OK for a REGISTER by echoing Via, From, Call-ID and CSeq, tagging To with
  // ";tag=r1" when it has no tag, and appending ";expires=100" to Contact. Any other first line
  // yields an empty string, which Serve leaves unanswered. Header names are matched exactly, so
  // only these spellings are echoed.
  static std::string Answer(const std::string& request) {
    std::istringstream lines(request);
    std::string line;
    std::getline(lines, line);
    if (line.rfind("REGISTER ", 0) != 0) return {};
    std::string answer = "SIP/2.0 200 OK\r\n";
    // getline splits on '\n', so the blank line that ends the headers arrives as "\r"; either form
    // stops the loop before the body.
    while (std::getline(lines, line) && line != "\r" && !line.empty()) {
      if (line.back() == '\r') line.pop_back();
      const std::string name = line.substr(0, line.find(':'));
      if (name == "Via" || name == "From" || name == "Call-ID" || name == "CSeq") answer += line + "\r\n";
      if (name == "To") answer += line + (line.find(";tag=") == std::string::npos ? ";tag=r1\r\n" : "\r\n");
      if (name == "Contact") answer += line + ";expires=100\r\n";
    }
    return answer + "Content-Length: 0\r\n\r\n";
  }

  void Serve() {
    // 65536 bytes holds any UDP datagram, so recvfrom never truncates a request.
    std::vector<char> buffer(65536);
    while (!stop_) {
      pollfd pfd{fd_, POLLIN, 0};
      // The 50 ms timeout bounds how long stop_ goes unchecked; timeouts and poll errors simply go
      // round again.
      if (poll(&pfd, 1, 50) <= 0) continue;
      sockaddr_in from{};
      socklen_t len = sizeof from;
      const ssize_t n = recvfrom(fd_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
      if (n <= 0) continue;
      const std::string answer = Answer(std::string(buffer.data(), static_cast<std::size_t>(n)));
      // The reply goes back to the sender's own address and port taken from recvfrom.
      if (!answer.empty()) sendto(fd_, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
    }
  }

  int fd_;
  std::string address_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// An endpoint on loopback whose callbacks can be waited for.
class Phone {
 public:
  // The callbacks are set in the config before Init. Each one reads the new info back through
  // endpoint_ and stores it under the mutex for the Wait methods. Incoming calls are answered with
  // 200 at once, so a callee Phone needs no driving.
  Phone() {
    Status status;
    endpoint_ = Endpoint::Create(&status);
    EndpointConfig config;
    config.local_address = "127.0.0.1";
    // Only the last reporting account and its code are kept, so a waiter has to match both of
    // them.
    config.callbacks.on_reg_state = [this](AccountId id) {
      AccountInfo info;
      endpoint_->GetAccountInfo(id, &info);
      Update([&] {
        reg_account_ = id;
        reg_code_ = info.last_status_code;
      });
    };
    config.callbacks.on_incoming_call = [this](AccountId, CallId id) { endpoint_->AnswerCall(id, 200); };
    config.callbacks.on_call_state = [this](CallId id) {
      CallInfo info;
      endpoint_->GetCallInfo(id, &info);
      Update([&] { state_ = info.state; });
    };
    config.callbacks.on_call_media_state = [this](CallId id) {
      CallInfo info;
      endpoint_->GetCallInfo(id, &info);
      Update([&] { media_ = info.media_state; });
    };
    endpoint_->Init(config);
    // port_ receives the transport's port, which address() reports.
    endpoint_->AddUdpTransport(0, &port_);
    endpoint_->Start();
  }

  Endpoint& operator*() { return *endpoint_; }
  Endpoint* operator->() { return endpoint_.get(); }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

  // Returns kInvalidId if AddAccount leaves the id unset. Both URIs are built from the registrar's
  // address.
  AccountId AddAccount(const std::string& registrar) {
    AccountId id = kInvalidId;
    endpoint_->AddAccount({"sip:1001@" + registrar, "sip:" + registrar, 100, "1001", "pw"}, &id);
    return id;
  }
  bool WaitForRegCode(AccountId id, int code) {
    return Wait([&] { return reg_account_ == id && reg_code_ == code; });
  }
  bool WaitForState(CallState state) {
    return Wait([&] { return state_ == state; });
  }
  bool WaitForActiveMedia() {
    return Wait([&] { return media_ == MediaState::kActive; });
  }
  // Wait checks its predicate before sleeping, so a kConfirmed or kDisconnected left over from the
  // previous call would otherwise end the next wait at once.
  void ResetCall() {
    Update([&] {
      state_ = CallState::kNull;
      media_ = MediaState::kNone;
    });
  }

 private:
  template <typename F>
  void Update(F change) {
    // The change is made under the lock and every waiter is woken, so each one re-checks its own
    // predicate.
    std::lock_guard lock(mutex_);
    change();
    changed_.notify_all();
  }
  template <typename F>
  bool Wait(F done) {
    std::unique_lock lock(mutex_);
    // Returns true as soon as done() holds, including when it already holds on entry, and false
    // after kWait.
    return changed_.wait_for(lock, kWait, done);
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  AccountId reg_account_ = kInvalidId;
  int reg_code_ = 0;
  CallState state_ = CallState::kNull;
  MediaState media_ = MediaState::kNone;
  // Declared after the mutex, the condition variable and the state fields, so it is destroyed
  // before them; callbacks fired while the endpoint shuts down still find them alive.
  std::unique_ptr<Endpoint> endpoint_;
  std::uint16_t port_ = 0;
};

// A "Name:  1234 kB" field of /proc/self/status, in megabytes.
double StatusMegabytes(const std::string& field) {
  // For a line such as "VmRSS:\t  1234 kB", the text after "VmRSS:" parses to 1234, because stod
  // skips the leading blanks and stops at " kB"; the result is 1234 / 1024 ≈ 1.21 MB.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The colon is part of the prefix, so a field whose name merely begins with `field` does not
    // match.
    if (line.rfind(field + ":", 0) == 0) return std::stod(line.substr(field.size() + 1)) / 1024.0;
  }
  // A field that is absent reads as 0.
  return 0.0;
}

// Registered first so that nothing else has run in the process yet.
void BM_IdleRegisteredEndpointRss(benchmark::State& state) {
  // Read before the registrar and the phone exist, so rss_mb minus before_endpoint_mb is what they
  // added.
  const double before = StatusMegabytes("VmRSS");
  Registrar registrar;
  Phone phone;
  if (!phone.WaitForRegCode(phone.AddAccount(registrar.address()), 200)) state.SkipWithError("registration failed");
  // A second of the idle loop, so that start-up's transient allocations are done.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  // With Iterations(1) the timed part is a single /proc read; the results of interest are the
  // counters.
  for (auto _ : state) benchmark::DoNotOptimize(StatusMegabytes("VmRSS"));
  state.counters["rss_mb"] = StatusMegabytes("VmRSS");
  // RssAnon counts anonymous memory such as heap and stacks, and RssFile counts file-backed pages
  // such as mapped libraries.
  state.counters["rss_anon_mb"] = StatusMegabytes("RssAnon");
  state.counters["rss_file_mb"] = StatusMegabytes("RssFile");
  state.counters["before_endpoint_mb"] = before;
}
BENCHMARK(BM_IdleRegisteredEndpointRss)->Iterations(1);

// The timing runs from AddAccount to the 200 for that account id. DeleteAccount runs after the
// time has been recorded, and with manual time only SetIterationTime counts.
void BM_RegisterTo200(benchmark::State& state) {
  Registrar registrar;
  Phone phone;
  for (auto _ : state) {
    const auto start = Clock::now();
    const AccountId id = phone.AddAccount(registrar.address());
    if (!phone.WaitForRegCode(id, 200)) {
      state.SkipWithError("no 200");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    phone->DeleteAccount(id);
  }
}
BENCHMARK(BM_RegisterTo200)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The caller's account is added once and its registration is not awaited. The INVITE goes straight
// to the callee's transport address, so the registrar is not on the call path.
void BM_InviteToConfirmed(benchmark::State& state) {
  Registrar registrar;
  Phone caller;
  Phone callee;
  const AccountId account = caller.AddAccount(registrar.address());
  for (auto _ : state) {
    // Both sides are cleared so that neither wait is met by state left from the previous call.
    caller.ResetCall();
    callee.ResetCall();
    const auto start = Clock::now();
    CallId call = kInvalidId;
    caller->MakeCall(account, "sip:2002@" + callee.address(), nullptr, &call);
    if (!caller.WaitForState(CallState::kConfirmed)) {
      state.SkipWithError("not confirmed");
      break;
    }
    // The time stops at kConfirmed. The hangup and the wait for both sides to reach kDisconnected
    // stay outside the measurement but ensure the next iteration starts with two idle phones.
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    caller->HangupCall(call);
    if (!caller.WaitForState(CallState::kDisconnected) || !callee.WaitForState(CallState::kDisconnected)) {
      state.SkipWithError("not disconnected");
      break;
    }
  }
}
BENCHMARK(BM_InviteToConfirmed)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A phone with its bridge on the null device, as on a machine without sound
// hardware, offering just one codec.
class BridgedPhone {
 public:
  explicit BridgedPhone(const std::string& codec) {
    // The listed codecs are set to 0 first and the chosen one to 200 afterwards, so it wins even
    // when it is in the list.
    for (const char* name : {"PCMU", "PCMA", "G722", "G726", "G729", "GSM", "speex"})
      phone->codecs().SetPriority(name, 0);
    phone->codecs().SetPriority(codec, 200);
  }
  ~BridgedPhone() {
    // Runs before any member is destroyed, so the call's port leaves the bridge while the bridge
    // and phone still exist; the members then go in reverse order: sound, bridge, phone.
    if (call_slot >= 0) bridge.RemovePort(call_slot);
  }
  bool Join(CallId call) {
    // On failure call_slot stays negative, so the destructor skips RemovePort.
    auto audio = phone->CallAudio(call);
    if (!audio) return false;
    call_slot = bridge.AddPort(audio);
    return call_slot >= 0;
  }

  Phone phone;
  Bridge bridge{kBridgeRate};
  // Declared after bridge because it is built from it.
  SoundManager sound{bridge, {.use_hardware = false, .echo_tail_ms = 0}};
  int call_slot = -1;
};

// Sets up a call between two bridged phones with `codec`; returns false on failure.
bool Connect(BridgedPhone& caller, BridgedPhone& callee, const std::string& registrar) {
  // Registration is not awaited. Media must be active on both sides before Join, since Join needs
  // each call's audio port.
  const AccountId account = caller.phone.AddAccount(registrar);
  CallId call = kInvalidId;
  if (!caller.phone->MakeCall(account, "sip:2002@" + callee.phone.address(), nullptr, &call).ok()) return false;
  if (!caller.phone.WaitForActiveMedia() || !callee.phone.WaitForActiveMedia()) return false;
  // The callee has only one call, and it is joined by id 0.
  return caller.Join(call) && callee.Join(0);
}

double ProcessCpuSeconds() {
  timespec ts{};
  // This clock counts every thread in the process: the endpoints, the bridges and the registrar's
  // polling loop.
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Two phones in one process, each talking (a tone into its call) and
// listening (the call into the sound device's slot) at real time; the
// process's CPU time over wall time, halved, is one phone's call.
void BM_CallCpu(benchmark::State& state, std::string codec) {
  Registrar registrar;
  BridgedPhone caller(codec);
  BridgedPhone callee(codec);
  if (!Connect(caller, callee, registrar.address())) {
    state.SkipWithError("call failed");
    return;
  }
  std::vector<std::shared_ptr<ToneGenerator>> tones;
  // On each side the tone feeds the call (talking) and the call feeds the sound slot (listening).
  // The two sides use different first Tone fields, 600 and 1100, and `tones` keeps a reference to
  // every generator until the function returns.
  for (BridgedPhone* side : {&caller, &callee}) {
    auto tone = std::make_shared<ToneGenerator>();
    const Tone talk{side == &caller ? 600 : 1100, 0, 60000, 0, 8000};
    tone->Play(std::span(&talk, 1), true);
    const int slot = side->bridge.AddPort(tone);
    side->bridge.Connect(slot, side->call_slot);
    side->bridge.Connect(side->call_slot, Bridge::kSoundSlot);
    tones.push_back(tone);
  }
  // Half a second to settle before CPU time is sampled.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  double share = 0.0;
  for (auto _ : state) {
    const double cpu = ProcessCpuSeconds();
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    // Example: 0.30 s of CPU over 5.0 s of wall time gives 0.30 / 5.0 / 2 = 0.03, reported as 3 %
    // of a core per call.
    share = (ProcessCpuSeconds() - cpu) / wall / 2.0;
    state.SetIterationTime(wall);
  }
  state.counters["core_pct_per_call"] = share * 100.0;
}
// A single 5-second window per codec.
BENCHMARK_CAPTURE(BM_CallCpu, PCMU, std::string("PCMU"))->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_CallCpu, G729, std::string("G729"))->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// Plays a tone from the moment it is armed and notes when the bridge first
// took a frame of it.
class OnsetPort final : public MediaPort {
 public:
  void Arm() { armed_ = true; }
  void Disarm() { armed_ = false; }
  Clock::time_point onset() const { return onset_.load(); }

  unsigned ClockRate() const override { return kBridgeRate; }
  void PutFrame(std::span<const std::int16_t>) override {}
  // Returns false while disarmed and clears started_, so each Arm restarts at phase 0 with a fresh
  // onset. The onset is stamped when the bridge pulls the first armed frame, not when Arm is
  // called, so waiting for the next bridge tick is not counted.
  bool GetFrame(std::span<std::int16_t> frame) override {
    if (!armed_) {
      started_ = false;
      return false;
    }
    if (!started_) {
      onset_ = Clock::now();
      started_ = true;
      phase_ = 0;
    }
    // This is 1 kHz at amplitude 8000, with 16 samples per cycle; for example, phase 4 gives
    // 8000·sin(π/2) = 8000.
    for (auto& s : frame) {
      s = static_cast<std::int16_t>(
          8000.0 * std::sin(2.0 * std::numbers::pi * 1000.0 * static_cast<double>(phase_++) / kBridgeRate));
    }
    return true;
  }

 private:
  // armed_ and onset_ are atomic because the benchmark thread uses them while the bridge calls
  // GetFrame; started_ and phase_ are touched only inside GetFrame.
  std::atomic<bool> armed_{false};
  bool started_ = false;
  std::size_t phase_ = 0;
  std::atomic<Clock::time_point> onset_{};
};

// Notes when a 20 ms frame given to it first carries the tone, and when the
// line has gone quiet again.
class DetectorPort final : public MediaPort {
 public:
  void Reset() {
    // detection_ is not cleared, but it is read only after detected() turns true again.
    detected_ = false;
    quiet_frames_ = 0;
  }
  bool detected() const { return detected_.load(); }
  Clock::time_point detection() const { return detection_.load(); }
  // Ten quiet frames in a row, which is 200 ms of 20 ms frames.
  bool quiet() const { return quiet_frames_.load() >= 10; }

  unsigned ClockRate() const override { return kBridgeRate; }
  bool GetFrame(std::span<std::int16_t>) override { return false; }
  void PutFrame(std::span<const std::int16_t> frame) override {
    // Goertzel at 1 kHz over the frame.
    const double coeff = 2.0 * std::cos(2.0 * std::numbers::pi * 1000.0 / kBridgeRate);
    double s1 = 0.0;
    double s2 = 0.0;
    for (std::int16_t x : frame) {
      const double s0 = x + coeff * s1 - s2;
      s2 = s1;
      s1 = s0;
    }
    // Normalised so that a sine of amplitude A filling the frame gives about A; a 320-sample frame
    // holds exactly 20 cycles, so the 8000 tone reads near 8000. The max() stops rounding from
    // taking sqrt of a value just below zero.
    const double amplitude =
        2.0 * std::sqrt(std::max(s1 * s1 + s2 * s2 - coeff * s1 * s2, 0.0)) / static_cast<double>(frame.size());
    // The threshold is a quarter of the tone's level. Any loud frame restarts the quiet count, and
    // only the first loud frame after a Reset is timestamped.
    if (amplitude > 2000.0) {
      quiet_frames_ = 0;
      if (!detected_) {
        detection_ = Clock::now();
        detected_ = true;
      }
    } else {
      ++quiet_frames_;
    }
  }

 private:
  std::atomic<bool> detected_{false};
  std::atomic<Clock::time_point> detection_{};
  std::atomic<int> quiet_frames_{0};
};

template <typename F>
bool Poll(F done) {
  const auto deadline = Clock::now() + kWait;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// From the bridge frame in which a tone starts on one phone to the bridge
// frame in which the other phone's bridge hands it to its sound device.
void BM_MouthToEarLatency(benchmark::State& state, std::string codec) {
  Registrar registrar;
  BridgedPhone caller(codec);
  BridgedPhone callee(codec);
  if (!Connect(caller, callee, registrar.address())) {
    state.SkipWithError("call failed");
    return;
  }
  auto onset = std::make_shared<OnsetPort>();
  auto detector = std::make_shared<DetectorPort>();
  // The onset port feeds the caller's call, and the callee's call feeds the detector.
  caller.bridge.Connect(caller.bridge.AddPort(onset), caller.call_slot);
  callee.bridge.Connect(callee.call_slot, callee.bridge.AddPort(detector));
  // The calls play to the sound slots, as in the phone: that keeps each
  // sound device, and with it each bridge's clock, running.
  caller.bridge.Connect(caller.call_slot, Bridge::kSoundSlot);
  callee.bridge.Connect(callee.call_slot, Bridge::kSoundSlot);
  // Starts high so that the first sample replaces it.
  double fastest = 1e9;
  double slowest = 0.0;
  for (auto _ : state) {
    // Waits until the previous tone has drained through the path before the next measurement
    // starts.
    if (!Poll([&] { return detector->quiet(); })) {
      state.SkipWithError("line never quiet");
      break;
    }
    // The reset comes before Arm, so a detection can only come from this onset.
    detector->Reset();
    onset->Arm();
    if (!Poll([&] { return detector->detected(); })) {
      state.SkipWithError("tone never heard");
      break;
    }
    // Both stamps are taken in bridge callbacks, one on each phone.
    const double seconds = std::chrono::duration<double>(detector->detection() - onset->onset()).count();
    state.SetIterationTime(seconds);
    fastest = std::min(fastest, seconds);
    slowest = std::max(slowest, seconds);
    // Disarming silences the line so the next iteration's quiet wait can finish.
    onset->Disarm();
  }
  state.counters["min_ms"] = fastest * 1000.0;
  state.counters["max_ms"] = slowest * 1000.0;
}
// 50 iterations give the min_ms and max_ms counters.
BENCHMARK_CAPTURE(BM_MouthToEarLatency, PCMU, std::string("PCMU"))
    ->Iterations(50)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MouthToEarLatency, G729, std::string("G729"))
    ->Iterations(50)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tellaro::stack

BENCHMARK_MAIN();
