// Starting the stack from the stored settings, with its recoveries, and
// stopping it at quit.
#include <cstdio>
#include <optional>
#include <thread>

#include "platform/folders.h"
#include "sip/codec_text.h"
#include "sip/key_table.h"
#include "sip/level_to_gain.h"
#include "sip/sip_engine.h"
#include "sip/wire_hooks.h"
#include "stack/portaudio_device.h"
#include "tellaro/service_config.h"

namespace tellaro::sip {
namespace {

constexpr int kPortRetries = 10;
constexpr std::size_t kMaxSoundDevices = 20;
constexpr unsigned kNarrowBandRate = 8000;
constexpr unsigned kWideBandRate = 16000;

// A line of the key-table loader, kept until the log file is open.
struct KeyTableLine {
  std::string sender;
  std::string title;
  int status;
};

}  // namespace

void SipEngine::LogError(std::string_view sender, std::string_view title, const stack::Status& status) {
  if (endpoint_) {
    endpoint_->log().PrintError(sender, title, status);
  } else {
    std::fprintf(stderr, "%.*s: %.*s: %s\n", static_cast<int>(sender.size()), sender.data(),
                 static_cast<int>(title.size()), title.data(), status.text().c_str());
  }
}

void SipEngine::StartSipStack() {
  line_ = LineState{};
  recording_.SwitchOff();
  bool stun_off = false;
  int restart_budget = 0;
  bool other_port_accepted = false;
  // With no stored device names (the template's case) the first round ends
  // in a restart; the sound server's connection, or where no server answers
  // a PortAudio session, held across the rounds keeps the devices from being
  // probed twice.
  std::shared_ptr<stack::PulseSession> sound_server;
  std::optional<stack::PortAudioSession> sound_system;
  if (ctx_.use_sound_hardware) {
    sound_server = std::make_shared<stack::PulseSession>();
    if (!sound_server->Ok()) sound_system.emplace();
  }
  StartResult result;
  while ((result = StartRound(stun_off, restart_budget, other_port_accepted, sound_server)) ==
         StartResult::kRestart) {
  }
  if (result == StartResult::kStop) return;

  bridge_->SetRxGain(stack::Bridge::kSoundSlot, LevelToGain(ctx_.settings.snd_rx_level));
  bridge_->SetTxGain(stack::Bridge::kSoundSlot, LevelToGain(ctx_.settings.snd_tx_level));

  ctx_.window.StartTimer(kStartupTimer, 1000);
  ctx_.observer.PhoneStarted();
}

SipEngine::StartResult SipEngine::StartRound(bool& stun_off, int& restart_budget, bool& other_port_accepted,
                                             const std::shared_ptr<stack::PulseSession>& sound_server) {
  stack::Status status;
  // Creating the stack loads the key table; its lines reach the log once
  // the log is open.
  std::vector<KeyTableLine> key_table_lines;
  stack::Endpoint::SetCreationHook([&key_table_lines] {
    LoadProcessKeyTable([&key_table_lines](std::string_view sender, std::string_view title, int result) {
      key_table_lines.push_back({std::string(sender), std::string(title), result});
    });
  });
  endpoint_ = stack::Endpoint::Create(&status);
  stack::Endpoint::SetCreationHook(nullptr);
  if (!endpoint_) {
    LogError("main_dlg", "Error initializing pjsua", status);
    return StartResult::kStop;
  }
  for (std::string_view name : kKnownCodecNames) endpoint_->codecs().SetPriority(name, 0);
  ApplyCodecText(ctx_.settings.codec);

  // With only narrow-band codecs every call is 8 kHz: mixing at 16 kHz would
  // add two resamplers per call and double the echo canceller's work for
  // nothing anyone hears.
  const unsigned widest = endpoint_->codecs().WidestSampleRate();
  bridge_ = std::make_unique<stack::Bridge>(widest != 0 && widest <= kNarrowBandRate ? kNarrowBandRate
                                                                                      : kWideBandRate);
  stack::SoundManager::Options sound_options;
  sound_options.use_hardware = ctx_.use_sound_hardware;
  sound_ = std::make_unique<stack::SoundManager>(*bridge_, sound_options);
  if (sound_server) sound_->UseServer(sound_server);
  sound_->SetAvailabilityHandler([this](bool available) {
    ctx_.window.Post(
        [this, available] { ctx_.observer.Tell(available ? Notice::kSoundBack : Notice::kSoundAway, ""); });
  });
  if (ctx_.make_sound_device) {
    if (auto device = ctx_.make_sound_device()) sound_->UseDevice(std::move(device));
  }

  stack::EndpointConfig config;
  config.max_calls = 1;
  // A second incoming call reaches OnIncomingCall, which refuses it and
  // announces it as missed; the stack alone would refuse it unseen.
  config.extra_incoming_calls = 1;
  config.user_agent = service::kUserAgent;
  if (!ctx_.settings.stun_srv.empty() && !stun_off) config.stun_server = ctx_.settings.stun_srv;
  config.log_file = JoinPath(ctx_.data_folder, "quarvox_log.dat");
  config.log_level = ctx_.settings.log_level;
  config.local_address = ctx_.local_address;
  config.registrar_requests_only = true;
  config.callbacks.on_reg_state = [this](stack::AccountId id) { OnRegState(id); };
  config.callbacks.on_incoming_call = [this](stack::AccountId acc, stack::CallId call) { OnIncomingCall(acc, call); };
  config.callbacks.on_incoming_call_refused = [this](stack::AccountId, const std::string& remote_uri, int) {
    OnIncomingCallRefused(remote_uri);
  };
  config.callbacks.on_call_state = [this](stack::CallId call) { OnCallState(call); };
  config.callbacks.on_call_media_state = [this](stack::CallId call) { OnCallMediaState(call); };
  config.callbacks.on_dialog_created = [this](const std::string& call_id) { ctx_.wire.SetCallId(call_id); };

  // A STUN failure once STUN is off would restart for ever; it counts as an
  // ordinary failure of its step then.
  auto stun_recovery = [&](const stack::Status& s) {
    if (!s.IsStunFailure() || stun_off) return false;
    ctx_.observer.StartupFailed(StartupError::kStunFailed);
    stun_off = true;
    DestroyStack();
    return true;
  };

  status = endpoint_->Init(config);
  if (!status.ok()) {
    if (stun_recovery(status)) return StartResult::kRestart;
    ctx_.observer.StartupFailed(StartupError::kStackInit);
    FatalSipExit("Error initializing pjsua", status);
    return StartResult::kStop;
  }

  // Traffic stays plain until an account switches the wire modes on. What
  // arrives from the network and is refused is logged only at the verbose
  // level, so stray packets cannot flood the log; our own refused datagrams are
  // faults worth seeing.
  stack::Log& log = endpoint_->log();
  const WireDropLog dropped = [&log](std::string_view what, wire::WireFault why) {
    const bool incoming = what.ends_with(" in");
    log.Write(incoming ? stack::Log::kSipMessageLevel : 2, "wire",
              std::string(what) + " dropped: " + std::string(wire::Describe(why)));
  };
  endpoint_->SetSipHooks(MakeSipWireHooks(ctx_.wire, dropped));
  endpoint_->SetMediaHooks(MakeMediaWireHooks(ctx_.wire, dropped));

  for (const KeyTableLine& line : key_table_lines) {
    if (line.sender == kKeyTableResultSender) {
      endpoint_->log().PrintError(line.sender, line.title,
                                  stack::Status(stack::StatusClass::kOk, line.status, std::to_string(line.status)));
    } else {
      endpoint_->log().Write(3, line.sender, line.title);
    }
  }

  status = endpoint_->AddUdpTransport(ctx_.settings.local_sip_port);
  if (!status.ok()) {
    if (stun_recovery(status)) return StartResult::kRestart;
    if (status.IsAddressInUse()) {
      std::uint16_t port = ctx_.settings.local_sip_port;
      for (int attempt = 0; attempt < kPortRetries; ++attempt) {
        ++port;
        if (!endpoint_->AddUdpTransport(port).ok()) continue;
        if (other_port_accepted) break;
        if (!ctx_.observer.AskAtStartup(StartupQuestion::kOtherSipPort)) {
          FatalSipExit("port in use, user canceled!", status);
          return StartResult::kStop;
        }
        other_port_accepted = true;
        break;
      }
    } else {
      ctx_.observer.StartupFailed(StartupError::kSipPort);
      FatalSipExit("Error creating sip transport", status);
      return StartResult::kStop;
    }
  }

  status = endpoint_->SetMediaPortStart(ctx_.settings.local_rtp_port_start);
  if (!status.ok()) {
    if (stun_recovery(status)) return StartResult::kRestart;
    ctx_.observer.StartupFailed(StartupError::kMediaPort);
    FatalSipExit("Error creating rtp transport", status);
    return StartResult::kStop;
  }

  status = endpoint_->Start();
  if (!status.ok()) {
    ctx_.observer.StartupFailed(StartupError::kStackStart);
    FatalSipExit("Error starting pjsua", status);
    return StartResult::kStop;
  }

  bool restart = false;
  ChooseSoundDevices(restart, restart_budget);
  return restart ? StartResult::kRestart : StartResult::kDone;
}

void SipEngine::ChooseSoundDevices(bool& restart, int& restart_budget) {
  // The sound server tells when devices come and go: one stored but missing
  // now is taken when it is plugged in.
  if (ctx_.use_sound_hardware &&
      sound_->SetServerDevicesByName(ctx_.settings.microphone_dev, ctx_.settings.speaker_dev)) {
    return;
  }
  auto devices = sound_->Devices();
  if (devices.size() > kMaxSoundDevices) devices.resize(kMaxSoundDevices);
  int capture = -1;
  int playback = -1;
  for (std::size_t i = 0; i < devices.size(); ++i) {
    const auto& device = devices[i];
    if (capture < 0 && device.input_channels > 0 && device.name == ctx_.settings.microphone_dev) {
      capture = static_cast<int>(i);
    }
    if (playback < 0 && device.output_channels > 0 && device.name == ctx_.settings.speaker_dev) {
      playback = static_cast<int>(i);
    }
    if (capture >= 0 && playback >= 0) {
      sound_->SetDevices(capture, playback);
      return;
    }
  }
  if (restart_budget == 0) {
    std::this_thread::yield();
    restart_budget = -1;
    DestroyStack();
    restart = true;
    return;
  }
  if (ctx_.use_sound_hardware) {
    sound_->SetDevices(stack::SoundManager::kDefaultDevice, stack::SoundManager::kDefaultDevice);
  }
}

void SipEngine::ApplyCodecText(std::string_view text) {
  if (!endpoint_) return;
  sip::ApplyCodecText(text, [this](std::string_view name, std::uint8_t priority) {
    endpoint_->codecs().SetPriority(name, priority);
  });
}

void SipEngine::DestroyStack() {
  if (endpoint_) endpoint_->Destroy();
  call_slots_.Forget();
  tones_.Forget();
  recording_.Forget();
  endpoint_.reset();
  sound_.reset();
  bridge_.reset();
}

void SipEngine::StopSipStack() { DestroyStack(); }

void SipEngine::FatalSipExit(std::string_view title, const stack::Status& status) {
  LogError("sip_dial_process", title, status);
  DestroyStack();
  ctx_.exit_process(1);
}

void SipEngine::SetMicrophoneLevel(int level) {
  if (bridge_) bridge_->SetRxGain(stack::Bridge::kSoundSlot, LevelToGain(level));
}

void SipEngine::SetSpeakerLevel(int level) {
  if (bridge_) bridge_->SetTxGain(stack::Bridge::kSoundSlot, LevelToGain(level));
}

stack::Bridge::Levels SipEngine::SoundLevels() const {
  // Someone looks at the meters: the sound stays open while they do.
  if (sound_) sound_->Touch();
  return bridge_ ? bridge_->SignalLevels(stack::Bridge::kSoundSlot) : stack::Bridge::Levels{};
}

}  // namespace tellaro::sip
