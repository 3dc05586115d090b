// A phone for end-to-end media tests: an endpoint offering one codec, and a
// bridge on the null sound device (as in the phone without hardware) with a
// tone generator as the talker and a probe as the listener.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "stack/bridge.h"
#include "stack/sound_manager.h"
#include "stack/tone_generator.h"
#include "tests/stack/audio_probe.h"
#include "tests/stack/stack_harness.h"

namespace tellaro::stack::test {

inline constexpr unsigned kBridgeRate = 16000;
inline constexpr std::size_t kWindow = kBridgeRate / 5;  // 200 ms of bridge audio
inline constexpr int kToneVolume = 8000;

// Prefixes that together match every codec the endpoint knows.
inline constexpr const char* kAllCodecs[] = {"PCMU", "PCMA", "G722", "G726", "G729", "GSM", "speex"};

// Polls `done` for up to a minute, returning as soon as it holds.
inline bool WaitUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

class Phone {
  // First, so that they outlive the endpoint whose media hook uses them.
  mutable std::mutex mutex_;
  std::set<int> sent_payload_types_;

 public:
  explicit Phone(const char* codec) : Phone(std::vector<const char*>{codec}) {}
  // Offers `codecs` in this order, no other.
  explicit Phone(const std::vector<const char*>& codecs) {
    for (const char* name : kAllCodecs) endpoint->codecs().SetPriority(name, 0);
    int priority = 200;
    for (const char* name : codecs) endpoint->codecs().SetPriority(name, priority--);
    MediaHooks hooks;
    hooks.rtp.outgoing = [this](std::vector<std::uint8_t>& packet) {
      if (packet.size() > 1) {
        std::lock_guard lock(mutex_);
        sent_payload_types_.insert(packet[1] & 0x7f);
      }
      return true;
    };
    endpoint->SetMediaHooks(std::move(hooks));
    const std::string registrar = "127.0.0.1:" + std::to_string(UnusedUdpPort());
    endpoint->AddAccount(
        {"sip:" + std::to_string(endpoint.port()) + "@" + registrar, "sip:" + registrar, 100, "u", "pw"}, &account);
    tone_slot = bridge.AddPort(tone);
    listener_slot = bridge.AddPort(listener);
  }
  ~Phone() {
    if (call_slot >= 0) bridge.RemovePort(call_slot);
  }

  // Puts the call's audio into the bridge: the talker is sent, the listener hears the call.
  // The call also plays to the sound slot, as in the phone: that is what keeps the
  // sound device, and with it the bridge's clock, running.
  bool Join(CallId call) {
    auto audio = endpoint->CallAudio(call);
    if (!audio) return false;
    call_slot = bridge.AddPort(audio);
    return bridge.Connect(tone_slot, call_slot) && bridge.Connect(call_slot, listener_slot) &&
           bridge.Connect(call_slot, Bridge::kSoundSlot);
  }
  void Talk(double freq) {
    const Tone tone_spec{static_cast<int>(freq), 0, 60000, 0, kToneVolume};
    tone->Play(std::span(&tone_spec, 1), true);
  }
  double Heard(double freq) const { return ToneAmplitude(listener->Tail(kWindow), freq, kBridgeRate); }
  std::set<int> SentPayloadTypes() const {
    std::lock_guard lock(mutex_);
    return sent_payload_types_;
  }

  TestEndpoint endpoint;
  AccountId account = kInvalidId;
  Bridge bridge{kBridgeRate};
  SoundManager sound{bridge, {.use_hardware = false, .echo_tail_ms = 0}};
  std::shared_ptr<ToneGenerator> tone = std::make_shared<ToneGenerator>();
  std::shared_ptr<ProbePort> listener = std::make_shared<ProbePort>(kBridgeRate);
  int tone_slot = -1;
  int listener_slot = -1;
  int call_slot = -1;
};

// Waits for the endpoint's first report of active media.
inline bool MediaActive(TestEndpoint& phone) {
  return phone.WaitFor(
      [](const Event& e) { return e.kind == Event::kMediaState && e.code == static_cast<int>(MediaState::kActive); });
}

// The callee's call in CallAndJoin: the first it has seen.
inline constexpr CallId kCalleesCall = 0;

// `caller` calls `callee`, which answers; once both calls are confirmed
// with active media, each is put on its phone's bridge. `out` is the
// caller's call.
inline ::testing::AssertionResult CallAndJoin(Phone& caller, Phone& callee, CallId* out) {
  callee.endpoint.SetOnIncoming([&callee](CallId id) { callee.endpoint->AnswerCall(id, 200); });
  const Status made = caller.endpoint->MakeCall(caller.account, "sip:callee@" + callee.endpoint.address(), nullptr, out);
  if (!made.ok()) return ::testing::AssertionFailure() << "no call: " << made.text();
  if (!caller.endpoint.WaitForCallState(CallState::kConfirmed) || !callee.endpoint.WaitForCallState(CallState::kConfirmed))
    return ::testing::AssertionFailure() << "the call was not confirmed";
  if (!MediaActive(caller.endpoint) || !MediaActive(callee.endpoint))
    return ::testing::AssertionFailure() << "no active media";
  if (!caller.Join(*out) || !callee.Join(kCalleesCall)) return ::testing::AssertionFailure() << "a call did not join its bridge";
  return ::testing::AssertionSuccess();
}

}  // namespace tellaro::stack::test
