/*
 * Builds a network lab of separate hosts in which a far end sends a marked signal over G.711 µ-law
 * through impairment links to this phone's receiving stack and, optionally, to baresip, then
 * measures what each receiver played. Connect must come first: it makes the links, moves the
 * stack's event loop into the phone's host, starts the stations and the optional sound server,
 * parec and baresip, places the calls and wires the bridges. Impair then sets losses on the
 * receivers' RTP ports, Play starts the signal and waits, and Phone or Baresip turn a recording
 * into figures. Marker send times come from MarkerClock watching outgoing RTP through a media
 * hook. Playout times come from the recording speaker's first frame or from the growth of parec's
 * file.
 */
#include "support/call_quality_lab.h"

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <numbers>
#include <thread>

#include "stack/bridge.h"
#include "stack/endpoint.h"
#include "stack/event_loop.h"
#include "stack/frame_clock.h"
#include "stack/sound_device.h"
#include "stack/sound_manager.h"
#include "support/impairment_link.h"
#include "support/network_host.h"
#include "support/read_file.h"
#include "support/sound_server.h"
#include "support/temp_folder.h"
#include "tests/service/child_process.h"

namespace tellaro::testing {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// One 20 ms frame. With one µ-law byte per sample, it is also the RTP payload length that
// MarkerClock expects.
constexpr std::size_t kFrame = kFarEndRate / 50;
constexpr char kFarAddress[] = "203.0.113.1";
constexpr char kPhoneAddress[] = "10.1.0.2";
constexpr char kBaresipAddress[] = "10.2.0.2";
constexpr std::uint16_t kPhoneRtpPort = 4000;
constexpr std::uint16_t kBaresipRtpPort = 10000;
constexpr std::uint16_t kFarRtpPort = 20000;
constexpr auto kWait = 30s;

// Polls every 20 ms. done is checked at least once, and the result is false once the deadline has
// passed with done still false.
bool WaitUntil(const std::function<bool()>& done, Clock::duration limit = kWait) {
  const auto deadline = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// The far end's microphone: the signal from Begin on, silence before.
class SignalPort final : public stack::MediaPort {
 public:
  // Keeps a reference, so the samples must outlive the port. The lab passes Parts::signal_samples.
  explicit SignalPort(const std::vector<std::int16_t>& samples) : samples_(samples) {}
  void Begin() { playing_ = true; }
  bool playing() const { return playing_; }

  unsigned ClockRate() const override { return kFarEndRate; }
  void PutFrame(std::span<const std::int16_t>) override {}
  bool GetFrame(std::span<std::int16_t> frame) override {
    // Gives nothing before Begin, and gives nothing once less than a whole frame is left, so a
    // short tail is never sent.
    if (!playing_ || position_ + frame.size() > samples_.size()) return false;
    std::copy_n(samples_.begin() + static_cast<std::ptrdiff_t>(position_), frame.size(), frame.begin());
    position_ += frame.size();
    return true;
  }

 private:
  const std::vector<std::int16_t>& samples_;
  // Atomic because Play sets it while the outgoing RTP hook reads it.
  std::atomic<bool> playing_{false};
  std::size_t position_ = 0;
};

// The receiving phone's speaker: a real-time clock like the null device's,
// keeping every frame the bridge plays and when the first one came out.
struct Recording {
  // Guards samples and start, which the speaker writes and Phone copies.
  std::mutex mutex;
  std::vector<std::int16_t> samples;
  Clock::time_point start;
};

class RecordingSpeaker final : public stack::SoundDevice {
 public:
  explicit RecordingSpeaker(std::shared_ptr<Recording> recording) : recording_(std::move(recording)) {}
  ~RecordingSpeaker() override { Stop(); }
  unsigned ClockRate() const override { return kFarEndRate; }
  bool Start(FrameHandler on_frame, LossHandler) override {
    clock_.Start(
        [this, on_frame = std::move(on_frame)] {
          // The bridge fills playback_. capture_ stays zeros, so this speaker has a silent
          // microphone.
          on_frame(capture_, playback_);
          std::lock_guard lock(recording_->mutex);
          // start is stamped when the first frame is appended, and Figures takes it as the time of
          // sample 0.
          if (recording_->samples.empty()) recording_->start = Clock::now();
          recording_->samples.insert(recording_->samples.end(), playback_.begin(), playback_.end());
          return true;
        },
        true);
    return true;
  }
  void Stop() override { clock_.Stop(); }

 private:
  std::shared_ptr<Recording> recording_;
  std::vector<std::int16_t> capture_ = std::vector<std::int16_t>(kFrame, 0);
  std::vector<std::int16_t> playback_ = std::vector<std::int16_t>(kFrame, 0);
  stack::FrameClock clock_;
};

// Standard G.711 µ-law decode: invert the bits, take a 3-bit exponent and a 4-bit mantissa, add
// the bias 0x84, shift, and remove the bias again. For example, 0xFF decodes to 0, and 0x80
// decodes to (120 + 132) << 7 − 132 = 32124.
double MuLaw(std::uint8_t code) {
  code = static_cast<std::uint8_t>(~code);
  const int exponent = (code >> 4) & 7;
  const int magnitude = (((code & 0x0F) << 3) + 0x84) << exponent;
  return (code & 0x80) ? -(magnitude - 0x84) : magnitude - 0x84;
}

// Goertzel filter at kMarkerHz over the decoded payload. 2·|X|/N is the amplitude of a sine at
// that frequency, and the max guards against a slightly negative rounding result.
double MarkerAmplitude(std::span<const std::uint8_t> payload) {
  const double coefficient = 2 * std::cos(2 * std::numbers::pi * kMarkerHz / kFarEndRate);
  double s1 = 0;
  double s2 = 0;
  for (const std::uint8_t code : payload) {
    const double s0 = MuLaw(code) + coefficient * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return 2 * std::sqrt(std::max(s1 * s1 + s2 * s2 - coefficient * s1 * s2, 0.0)) / static_cast<double>(payload.size());
}

// Notes when each marker leaves, as the first packet of each call's stream that carries it.
class MarkerClock {
 public:
  void Packet(const std::vector<std::uint8_t>& packet) {
    // Needs a version-2 RTP header plus a whole frame of payload. The header length adds 4 bytes
    // for each CSRC counted in the low nibble of the first byte.
    if (packet.size() < 12 + kFrame || (packet[0] >> 6) != 2) return;
    const std::size_t header = 12 + 4u * (packet[0] & 0x0F);
    if (packet.size() < header + kFrame) return;
    const std::uint32_t ssrc =
        static_cast<std::uint32_t>(packet[8] << 24 | packet[9] << 16 | packet[10] << 8 | packet[11]);
    // A payload counts as marker when its marker-frequency amplitude exceeds a quarter of
    // kMarkerAmplitude.
    const bool marker = MarkerAmplitude(std::span(packet).subspan(header, kFrame)) > kMarkerAmplitude / 4.0;
    const Clock::time_point now = Clock::now();
    std::lock_guard lock(mutex_);
    Stream& stream = streams_[ssrc];
    // Counts rising edges only. sent_[n] keeps the earliest time any stream began its n-th marker.
    // For example, when stream A starts marker 0 at t and stream B follows, sent_ already has one
    // entry, so B adds nothing.
    if (marker && !stream.in_marker) {
      if (sent_.size() <= stream.markers) sent_.push_back(now);
      ++stream.markers;
    }
    stream.in_marker = marker;
  }
  std::vector<Clock::time_point> Sent() const {
    std::lock_guard lock(mutex_);
    return sent_;
  }

 private:
  struct Stream {
    bool in_marker = false;
    std::size_t markers = 0;
  };
  mutable std::mutex mutex_;
  std::map<std::uint32_t, Stream> streams_;
  std::vector<Clock::time_point> sent_;
};

// An endpoint offering G.711 µ-law alone, with its calls' media state kept.
class Station {
 public:
  Station(const std::string& address, unsigned max_calls, std::uint16_t media_port, stack::MediaHooks hooks,
          bool answer) {
    stack::Status status;
    endpoint_ = stack::Endpoint::Create(&status);
    // Every named codec goes to priority 0 and then PCMU to 200, so calls negotiate µ-law alone.
    for (const char* name : {"PCMU", "PCMA", "G722", "G726", "G729", "GSM", "speex"}) {
      endpoint_->codecs().SetPriority(name, 0);
    }
    endpoint_->codecs().SetPriority("PCMU", 200);
    stack::EndpointConfig config;
    config.max_calls = max_calls;
    config.user_agent = "tellaro-quality";
    config.local_address = address;
    // Only a station built with answer set takes incoming calls. The far end's calls stay ringing
    // on its own side.
    config.callbacks.on_incoming_call = [this, answer](stack::AccountId, stack::CallId id) {
      if (answer) endpoint_->AnswerCall(id, 200);
    };
    config.callbacks.on_call_media_state = [this](stack::CallId id) {
      stack::CallInfo info;
      endpoint_->GetCallInfo(id, &info);
      std::lock_guard lock(mutex_);
      // Ids are only ever added, so Active and FirstActive report any call that once had active
      // media.
      if (info.media_state == stack::MediaState::kActive) active_.push_back(id);
    };
    endpoint_->Init(config);
    endpoint_->SetMediaHooks(std::move(hooks));
    endpoint_->SetMediaPortStart(media_port);
    // The far end dials the phone at the port that AddUdpTransport writes into port_.
    endpoint_->AddUdpTransport(0, &port_);
    endpoint_->Start();
  }
  ~Station() { endpoint_->Destroy(); }

  stack::Endpoint* operator->() { return endpoint_.get(); }
  std::uint16_t port() const { return port_; }
  bool Active(stack::CallId id) {
    std::lock_guard lock(mutex_);
    return std::find(active_.begin(), active_.end(), id) != active_.end();
  }
  std::optional<stack::CallId> FirstActive() {
    std::lock_guard lock(mutex_);
    if (active_.empty()) return std::nullopt;
    return active_.front();
  }

 private:
  std::unique_ptr<stack::Endpoint> endpoint_;
  std::uint16_t port_ = 0;
  std::mutex mutex_;
  std::vector<stack::CallId> active_;
};

// Where a file grows, as (bytes, when) pairs: the earliest time each byte
// could have been written bounds when the recorder took it.
class GrowthWatch {
 public:
  explicit GrowthWatch(std::string path) : path_(std::move(path)) {
    // Polls the file's size every 2 ms. Each growth bounds the recording's start at now − bytes /
    // 2 / rate. For example, 16000 bytes of 16-bit mono is 8000 samples, so at 8 kHz the start was
    // at most 1 s before now.
    thread_ = std::thread([this] {
      while (!stop_) {
        struct stat info {};
        if (::stat(path_.c_str(), &info) == 0 && info.st_size > last_) {
          const double start = std::chrono::duration<double>(Clock::now().time_since_epoch()).count() -
                               static_cast<double>(info.st_size) / 2 / kFarEndRate;
          std::lock_guard lock(mutex_);
          last_ = info.st_size;
          // Keeping the minimum keeps the tightest bound across polls, whatever the poll delays
          // were.
          earliest_ = std::min(earliest_, start);
        }
        std::this_thread::sleep_for(2ms);
      }
    });
  }
  ~GrowthWatch() {
    stop_ = true;
    thread_.join();
  }
  // Nullopt while the file has not grown.
  std::optional<Clock::time_point> Start() const {
    std::lock_guard lock(mutex_);
    if (last_ == 0) return std::nullopt;
    // earliest_ is seconds since the steady clock's epoch, converted back into a time point.
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(earliest_)));
  }

 private:
  std::string path_;
  std::atomic<bool> stop_{false};
  off_t last_ = 0;
  mutable std::mutex mutex_;
  double earliest_ = 1e300;
  std::thread thread_;
};

}  // namespace

struct CallQualityLab::Parts {
  TempFolder folder;
  NetworkHost far;
  NetworkHost phone_host;
  NetworkHost baresip_host;
  std::unique_ptr<ImpairmentLink> to_phone;
  std::unique_ptr<ImpairmentLink> to_baresip;
  std::vector<std::int16_t> signal_samples;
  // Set by Play. Every marker and window time is measured from it.
  Clock::time_point signal_start;

  // The far end.
  MarkerClock markers;
  std::shared_ptr<SignalPort> signal;
  std::unique_ptr<Station> sender;
  std::unique_ptr<stack::Bridge> sender_bridge;
  std::unique_ptr<stack::SoundManager> sender_sound;
  // The signal's slot comes first, followed by one slot per call.
  std::vector<int> sender_slots;

  // This phone.
  std::shared_ptr<Recording> phone_recording = std::make_shared<Recording>();
  std::unique_ptr<Station> phone;
  std::unique_ptr<stack::Bridge> phone_bridge;
  std::unique_ptr<stack::SoundManager> phone_sound;
  int phone_slot = -1;

  // baresip, its sound server and the recorder of its speaker.
  std::unique_ptr<SoundServer> sound_server;
  pid_t parec = -1;
  pid_t baresip = -1;
  std::unique_ptr<GrowthWatch> parec_growth;
};

std::optional<double> SettledAfter(const std::vector<MarkerDelay>& delays, double calm_s, double clean_ms,
                                   double tolerance_ms) {
  // Walks the markers in order, ignoring those sent before calm_s. A marker whose delay is off
  // clean_ms by more than tolerance_ms clears the result, and the next in-tolerance marker sets it
  // again. The result is the seconds after calm_s from which every later marker stayed in
  // tolerance, or nullopt. For example, with calm 10, clean 100 and tolerance 20, markers at 11 s
  // (150 ms), 12 s (110 ms) and 13 s (105 ms) give 2.
  std::optional<double> settled;
  for (const MarkerDelay& marker : delays) {
    if (marker.sent_s < calm_s) continue;
    if (std::abs(marker.delay_ms - clean_ms) > tolerance_ms) {
      settled.reset();
    } else if (!settled) {
      settled = marker.sent_s - calm_s;
    }
  }
  return settled;
}

CallQualityLab::CallQualityLab(Options options) : options_(options), parts_(std::make_unique<Parts>()) {}

CallQualityLab::~CallQualityLab() {
  // Stops the external processes first, then the watch on parec's file, then removes bridge ports
  // before the sound managers and stations go.
  Parts& p = *parts_;
  if (p.baresip > 0) {
    ::kill(p.baresip, SIGTERM);
    p.baresip_host.Wait(p.baresip, 10s);
  }
  if (p.parec > 0) {
    ::kill(p.parec, SIGTERM);
    service::testing::wait_process(p.parec, 10s);
  }
  p.parec_growth.reset();
  if (p.sender_bridge) {
    for (const int slot : p.sender_slots) p.sender_bridge->RemovePort(slot);
  }
  if (p.phone_bridge && p.phone_slot >= 0) p.phone_bridge->RemovePort(p.phone_slot);
  p.sender_sound.reset();
  p.phone_sound.reset();
  p.sender.reset();
  p.phone.reset();
}

std::string CallQualityLab::Missing(bool with_baresip) {
  // Returns the first missing item as a message, or empty when all are present. Programs are
  // looked for as executables under /usr/bin.
  std::string missing = NetworkLabMissing();
  if (!missing.empty()) return missing;
  std::vector<std::string> programs = {"espeak-ng", "sox"};
  if (with_baresip) programs.insert(programs.end(), {"baresip", "pulseaudio", "parec"});
  for (const std::string& program : programs) {
    if (::access(("/usr/bin/" + program).c_str(), X_OK) != 0) return "needs " + program;
  }
  if (with_baresip && !std::filesystem::exists("/usr/lib/baresip/modules/plc.so")) return "needs baresip's plc module";
  return "";
}

::testing::AssertionResult CallQualityLab::Connect(const FarEndSignal& signal) {
  // Each step returns the first failing result. Later steps rely on the links, routes and hosts
  // made here.
  Parts& p = *parts_;
  p.signal_samples = signal.samples;
  p.to_phone = std::make_unique<ImpairmentLink>(p.far, "10.1.0.1/24", p.phone_host, std::string(kPhoneAddress) + "/24",
                                                options_.seed);
  if (!p.to_phone->made()) return p.to_phone->made();
  ::testing::AssertionResult made = p.far.Ip({"address", "add", std::string(kFarAddress) + "/32", "dev", "lo"});
  if (made) made = p.to_phone->DefaultRoute(LinkSide::kB);
  if (!made) return made;
  if (options_.with_baresip) {
    p.to_baresip = std::make_unique<ImpairmentLink>(p.far, "10.2.0.1/24", p.baresip_host,
                                                    std::string(kBaresipAddress) + "/24", options_.seed);
    if (!p.to_baresip->made()) return p.to_baresip->made();
    made = p.to_baresip->DefaultRoute(LinkSide::kB);
    if (!made) return made;
  }

  // The stack's one event loop thread, shared by every endpoint of the
  // process, opens an incoming call's RTP socket: it joins the phone's host,
  // wherever an earlier lab of the process had left it.
  stack::Status loop_status;
  const std::shared_ptr<stack::EventLoop> loop = stack::EventLoop::Acquire(&loop_status);
  if (!loop) return ::testing::AssertionFailure() << "no event loop: " << loop_status.text();
  std::promise<bool> joined;
  // setns runs on the loop's own thread. get blocks until that thread has run it, so the promise,
  // captured by reference, outlives its use.
  loop->Post([&] { joined.set_value(::setns(p.phone_host.network_fd(), CLONE_NEWNET) == 0); });
  if (!joined.get_future().get()) return ::testing::AssertionFailure() << "the event loop cannot join the phone's host";

  // This phone's receiving side, as the phone sets it up for G.711 alone: an 8 kHz bridge.
  p.phone_host.Run(
      [&] { p.phone = std::make_unique<Station>(kPhoneAddress, 1, kPhoneRtpPort, stack::MediaHooks{}, true); });
  p.phone_bridge = std::make_unique<stack::Bridge>(kFarEndRate);
  p.phone_sound = std::make_unique<stack::SoundManager>(
      *p.phone_bridge, stack::SoundManager::Options{.use_hardware = false, .echo_tail_ms = 0});
  // The recording speaker replaces any hardware and keeps every frame the phone's bridge plays.
  p.phone_sound->UseDevice(std::make_unique<RecordingSpeaker>(p.phone_recording));

  if (options_.with_baresip) {
    SoundServerSetup setup;
    setup.sinks = {{"quality_speaker", "Quality Speaker"}};
    setup.sink_rate = kFarEndRate;
    setup.sink_channels = 1;
    setup.sources = {};
    p.sound_server = std::make_unique<SoundServer>(setup);
    if (!p.sound_server->Start()) return ::testing::AssertionFailure() << "no sound server: " << p.sound_server->Log();
    const std::string recorded = p.folder.File("baresip.raw");
    // parec records the sink's monitor as raw 16-bit mono at 8 kHz, the same rate and layout that
    // GrowthWatch and Baresip assume.
    p.parec = service::testing::spawn_process("parec",
                                              {"-d", "quality_speaker.monitor", "--rate=8000", "--channels=1",
                                               "--format=s16le", "--raw", "--latency-msec=10"},
                                              recorded, p.folder.File("parec.err"));
    p.parec_growth = std::make_unique<GrowthWatch>(recorded);
    const std::string home = p.folder.File("baresip");
    std::filesystem::create_directories(home);
    // Fixed SIP and RTP ports let the far end dial baresip and let Impair filter on
    // kBaresipRtpPort. Baresip uses µ-law, the plc module and auto-answer.
    std::ofstream(home + "/config") << "poll_method epoll\n"
                                    << "sip_listen " << kBaresipAddress << ":5060\n"
                                    << "rtp_ports " << kBaresipRtpPort << "-" << kBaresipRtpPort + 1 << "\n"
                                    << "audio_source ausine,440\nausrc_srate 48000\nausrc_channels 2\n"
                                    << "audio_player alsa,pulse\naudio_alert alsa,pulse\n"
                                    << "module_path /usr/lib/baresip/modules\n"
                                    << "module g711.so\nmodule ausine.so\nmodule alsa.so\nmodule plc.so\n"
                                    << "module_app account.so\nmodule_app menu.so\n";
    std::ofstream(home + "/accounts") << "<sip:listener@" << kBaresipAddress
                                      << ">;regint=0;answermode=auto;audio_codecs=PCMU\n";
    p.baresip = p.baresip_host.Spawn("baresip", {"-f", home}, home + "/out", home + "/err");
    // Success needs both a spawned process and its ready line within kWait.
    if (p.baresip < 0 || !service::testing::wait_for_text(home + "/out", "baresip is ready", kWait)) {
      return ::testing::AssertionFailure()
             << "baresip did not start: " << ReadFile(home + "/out") << ReadFile(home + "/err");
    }
  }

  // The far end calls each receiver. Its RTP leaves only once the signal
  // starts, so that both links' patterns begin with the signal's first packet.
  stack::MediaHooks hooks;
  // The hook returns false until the signal plays. Every packet it lets through is checked for a
  // marker. It captures p by reference, and p.signal is made just below.
  hooks.rtp.outgoing = [&p](std::vector<std::uint8_t>& packet) {
    if (!p.signal || !p.signal->playing()) return false;
    p.markers.Packet(packet);
    return true;
  };
  p.signal = std::make_shared<SignalPort>(p.signal_samples);
  // The far end runs in its own host, takes up to two calls and never answers.
  p.far.Run([&] { p.sender = std::make_unique<Station>(kFarAddress, 2, kFarRtpPort, std::move(hooks), false); });
  stack::AccountId account = stack::kInvalidId;
  (*p.sender)->AddAccount(
      {std::string("sip:far@") + kFarAddress, std::string("sip:") + kFarAddress + ":9", 3600, "far", "pw"}, &account);
  std::vector<std::string> targets = {"sip:phone@" + std::string(kPhoneAddress) + ":" +
                                      std::to_string(p.phone->port())};
  if (options_.with_baresip) targets.push_back("sip:listener@" + std::string(kBaresipAddress) + ":5060");
  std::vector<stack::CallId> calls;
  for (const std::string& target : targets) {
    stack::CallId call = stack::kInvalidId;
    stack::Status called;
    // The call's RTP socket is opened by the thread that places it.
    p.far.Run([&] { called = (*p.sender)->MakeCall(account, target, nullptr, &call); });
    if (!called.ok()) return ::testing::AssertionFailure() << "cannot call " << target << ": " << called.text();
    // Each call must have active media before the next one is placed.
    if (!WaitUntil([&] { return p.sender->Active(call); })) {
      return ::testing::AssertionFailure() << target << " never had media";
    }
    calls.push_back(call);
  }
  // The phone's side of the call is its first call with active media.
  if (!WaitUntil([&] { return p.phone->FirstActive().has_value(); })) {
    return ::testing::AssertionFailure() << "the phone never had media";
  }

  p.sender_bridge = std::make_unique<stack::Bridge>(kFarEndRate);
  p.sender_sound = std::make_unique<stack::SoundManager>(
      *p.sender_bridge, stack::SoundManager::Options{.use_hardware = false, .echo_tail_ms = 0});
  const int signal_slot = p.sender_bridge->AddPort(p.signal);
  p.sender_slots.push_back(signal_slot);
  for (const stack::CallId call : calls) {
    const int slot = p.sender_bridge->AddPort((*p.sender)->CallAudio(call));
    p.sender_slots.push_back(slot);
    // Playing the far end's own speaker keeps its bridge's clock running.
    if (slot < 0 || !p.sender_bridge->Connect(signal_slot, slot) ||
        !p.sender_bridge->Connect(slot, stack::Bridge::kSoundSlot)) {
      return ::testing::AssertionFailure() << "the far end's bridge refused a call";
    }
  }
  // Connects the phone's call only to its sound slot, so what it receives reaches the recording
  // speaker.
  p.phone_slot = p.phone_bridge->AddPort((*p.phone)->CallAudio(*p.phone->FirstActive()));
  if (p.phone_slot < 0 || !p.phone_bridge->Connect(p.phone_slot, stack::Bridge::kSoundSlot)) {
    return ::testing::AssertionFailure() << "the phone's bridge refused the call";
  }
  // The links start with an empty impairment under the lab's seed.
  return Impair(Impairment{}, options_.seed);
}

::testing::AssertionResult CallQualityLab::Impair(const Impairment& impairment, std::optional<std::uint64_t> seed) {
  Parts& p = *parts_;
  // Only the receiver's RTP port: SIP, RTCP and the other direction draw nothing.
  Impairment to_phone = impairment;
  // Both links get the same impairment, applied only far-end-to-receiver, and the second link is
  // set only if the first one succeeded.
  to_phone.first_port = to_phone.last_port = kPhoneRtpPort;
  ::testing::AssertionResult set = p.to_phone->Set(Flow::kAToB, to_phone, seed);
  if (set && p.to_baresip) {
    Impairment to_baresip = impairment;
    to_baresip.first_port = to_baresip.last_port = kBaresipRtpPort;
    set = p.to_baresip->Set(Flow::kAToB, to_baresip, seed);
  }
  return set;
}

::testing::AssertionResult CallQualityLab::Play(unsigned seconds, const std::function<void(unsigned)>& at_second) {
  Parts& p = *parts_;
  // The signal must hold at least seconds × rate samples. For example, 30 s needs 240000 samples.
  if (static_cast<std::size_t>(seconds) * kFarEndRate > p.signal_samples.size()) {
    return ::testing::AssertionFailure() << "the signal is shorter than " << seconds << " s";
  }
  p.signal_start = Clock::now();
  p.signal->Begin();
  for (unsigned second = 0; second < seconds; ++second) {
    if (at_second) at_second(second);
    // Absolute deadlines keep the time at_second spends from adding drift across seconds.
    std::this_thread::sleep_until(p.signal_start + std::chrono::seconds(second + 1));
  }
  // What is still on its way and in the jitter buffers.
  std::this_thread::sleep_for(1500ms);
  return ::testing::AssertionSuccess();
}

ReceiverFigures CallQualityLab::Figures(const Playout& playout, double from_s, double to_s) const {
  const Parts& p = *parts_;
  ReceiverFigures figures;
  // Maps a clock time to a sample index of the playout, counted from playout.start. clamp limits
  // the result to [0, size].
  const auto index_at = [&](Clock::time_point at) -> std::ptrdiff_t {
    return static_cast<std::ptrdiff_t>(
        std::llround(std::chrono::duration<double>(at - playout.start).count() * kFarEndRate));
  };
  const auto clamp = [&](std::ptrdiff_t index) {
    return static_cast<std::size_t>(
        std::clamp<std::ptrdiff_t>(index, 0, static_cast<std::ptrdiff_t>(playout.samples.size())));
  };
  // For example, with from_s = 5 and a playout that began 0.2 s after the signal, first is 4.8 ×
  // 8000 = 38400.
  const std::size_t first = clamp(
      index_at(p.signal_start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(from_s))));
  const std::size_t last = clamp(
      index_at(p.signal_start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(to_s))));
  if (last > first)
    figures.silence = MeasureSilence(std::span(playout.samples).subspan(first, last - first), kFarEndRate);

  double low = 1e300;
  double high = -1e300;
  double sum = 0;
  for (const Clock::time_point sent : p.markers.Sent()) {
    const double sent_s = std::chrono::duration<double>(sent - p.signal_start).count();
    if (sent_s < from_s || sent_s > to_s) continue;
    const std::ptrdiff_t from = index_at(sent);
    // Markers sent before the playout began are skipped.
    if (from < 0) continue;
    // Searches up to 0.9 s of playout from the send time for the marker's onset, above a quarter
    // of its amplitude.
    const std::optional<double> onset =
        MarkerOnset(playout.samples, kFarEndRate, kMarkerHz, static_cast<std::size_t>(from), kFarEndRate * 9 / 10,
                    kMarkerAmplitude / 4.0);
    if (!onset) continue;
    // The onset is read as an absolute sample index, so the delay is the onset's playout time
    // minus the send time. For example, with start = sent − 2 s and onset 16800, the delay is (−2
    // + 2.1) × 1000 = 100 ms.
    const double delay_ms =
        (std::chrono::duration<double>(playout.start - sent).count() + *onset / kFarEndRate) * 1000.0;
    figures.delays.push_back({sent_s, delay_ms});
    low = std::min(low, delay_ms);
    high = std::max(high, delay_ms);
    sum += delay_ms;
  }
  if (!figures.delays.empty()) {
    figures.mean_delay_ms = sum / static_cast<double>(figures.delays.size());
    figures.delay_spread_ms = high - low;
    std::vector<double> sorted;
    for (const MarkerDelay& marker : figures.delays) sorted.push_back(marker.delay_ms);
    std::sort(sorted.begin(), sorted.end());
    const auto at = [&](double share) {
      // Picks sorted[floor(share × (n − 1))]. With 21 delays, 0.95 picks index 19 and 0.05 picks
      // index 1, so the held spread covers the middle 90%.
      return sorted[static_cast<std::size_t>(share * static_cast<double>(sorted.size() - 1))];
    };
    figures.delay_held_spread_ms = at(0.95) - at(0.05);
  }
  return figures;
}

ReceiverFigures CallQualityLab::Phone(double from_s, double to_s) const {
  Playout playout;
  {
    // Copies under the lock, since the speaker's clock keeps appending.
    std::lock_guard lock(parts_->phone_recording->mutex);
    playout.samples = parts_->phone_recording->samples;
    playout.start = parts_->phone_recording->start;
  }
  return Figures(playout, from_s, to_s);
}

ReceiverFigures CallQualityLab::Baresip(double from_s, double to_s) const {
  Playout playout;
  const std::optional<Clock::time_point> start =
      parts_->parec_growth ? parts_->parec_growth->Start() : std::optional<Clock::time_point>();
  // Without any growth of parec's file there is no start time, and the figures stay empty.
  if (!start) return {};
  const std::string raw = ReadFile(parts_->folder.File("baresip.raw"));
  // Two bytes make one sample, and an odd trailing byte is dropped.
  playout.samples.resize(raw.size() / 2);
  std::memcpy(playout.samples.data(), raw.data(), playout.samples.size() * 2);
  playout.start = *start;
  return Figures(playout, from_s, to_s);
}

std::uint64_t CallQualityLab::PhoneLinkDropped() const {
  const std::optional<ImpairmentLink::Counts> counts = parts_->to_phone->Count(Flow::kAToB);
  // Counts only the far-end-to-phone direction, with 0 when the link reports no counts.
  return counts ? counts->dropped : 0;
}

}  // namespace tellaro::testing
