#include "stack/portaudio_device.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <portaudio.h>

#include <algorithm>
#include <atomic>
#include <utility>

#include "stack/device_name.h"

namespace tellaro::stack {

namespace {

bool ValidIndex(int index) { return index >= 0 && index < Pa_GetDeviceCount(); }

// PortAudio probes every ALSA device name it knows; ALSA reports each one
// that is missing on stderr. Those are expected, not worth a line each.
void IgnoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

// PortAudio's JACK host API tries to reach a JACK server when it starts and
// stops; where none runs libjack says so on stderr, several lines each time.
// Quiet only then: JACK's messages while a JACK device plays still show.
void IgnoreJackMessage(const char*) {}

class QuietJack {
 public:
  QuietJack() {
    jack_set_error_function(&IgnoreJackMessage);
    jack_set_info_function(&IgnoreJackMessage);
  }
  ~QuietJack() {
    // Null puts back libjack's own printers.
    jack_set_error_function(nullptr);
    jack_set_info_function(nullptr);
  }
  QuietJack(const QuietJack&) = delete;
  QuietJack& operator=(const QuietJack&) = delete;
};

// Sessions alive; ALSA's message handler stays ours while any is.
std::atomic<int> g_sessions{0};

}  // namespace

PortAudioSession::PortAudioSession() {
  ++g_sessions;
  snd_lib_error_set_handler(&IgnoreAlsaMessage);
  const QuietJack quiet;
  ok_ = Pa_Initialize() == paNoError;
}

PortAudioSession::~PortAudioSession() {
  if (ok_) {
    const QuietJack quiet;
    Pa_Terminate();
  }
  if (--g_sessions == 0) snd_lib_error_set_handler(nullptr);
}

std::vector<SoundDeviceInfo> PortAudioSession::Devices() const {
  std::vector<SoundDeviceInfo> list;
  if (!ok_) return list;
  const int count = Pa_GetDeviceCount();
  for (int i = 0; i < count; ++i) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
    if (info == nullptr) continue;
    list.push_back({CutDeviceName(info->name), info->maxInputChannels, info->maxOutputChannels,
                    static_cast<unsigned>(info->defaultSampleRate)});
  }
  return list;
}

int PortAudioSession::DefaultCapture() const {
  const PaDeviceIndex i = ok_ ? Pa_GetDefaultInputDevice() : paNoDevice;
  return i == paNoDevice ? -1 : i;
}

int PortAudioSession::DefaultPlayback() const {
  const PaDeviceIndex i = ok_ ? Pa_GetDefaultOutputDevice() : paNoDevice;
  return i == paNoDevice ? -1 : i;
}

struct PortAudioDevice::Callbacks {
  FrameHandler on_frame;
  LossHandler on_lost;
  std::vector<std::int16_t> silence;
  std::vector<std::int16_t> discard;
  std::atomic<bool> stopping{false};

  static int OnAudio(const void* input, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                     PaStreamCallbackFlags, void* user) {
    auto* self = static_cast<Callbacks*>(user);
    if (frames != self->silence.size()) {
      // PortAudio honours the frame size we open with; anything else is
      // played as silence rather than mixed at the wrong length.
      if (output != nullptr) std::fill_n(static_cast<std::int16_t*>(output), frames, std::int16_t{0});
      return paContinue;
    }
    std::span<const std::int16_t> capture =
        input != nullptr ? std::span(static_cast<const std::int16_t*>(input), frames) : std::span(self->silence);
    std::span<std::int16_t> playback =
        output != nullptr ? std::span(static_cast<std::int16_t*>(output), frames) : std::span(self->discard);
    self->on_frame(capture, playback);
    return paContinue;
  }

  static void OnFinished(void* user) {
    auto* self = static_cast<Callbacks*>(user);
    if (!self->stopping.load() && self->on_lost) self->on_lost();
  }
};

std::unique_ptr<PortAudioDevice> PortAudioDevice::Open(int capture, int playback, unsigned preferred_rate,
                                                       std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error != nullptr) *error = why;
    return nullptr;
  };
  if (capture >= 0 && !ValidIndex(capture)) return fail("no such capture device");
  if (playback >= 0 && !ValidIndex(playback)) return fail("no such playback device");
  if (capture < 0 && playback < 0) return fail("no device given");

  PaStreamParameters in{};
  PaStreamParameters out{};
  if (capture >= 0) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(capture);
    if (info->maxInputChannels < 1) return fail("capture device has no input");
    in = {capture, 1, paInt16, info->defaultLowInputLatency, nullptr};
  }
  if (playback >= 0) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(playback);
    if (info->maxOutputChannels < 1) return fail("playback device has no output");
    out = {playback, 1, paInt16, info->defaultLowOutputLatency, nullptr};
  }
  const PaStreamParameters* in_p = capture >= 0 ? &in : nullptr;
  const PaStreamParameters* out_p = playback >= 0 ? &out : nullptr;

  double rate = preferred_rate;
  if (Pa_IsFormatSupported(in_p, out_p, rate) != paFormatIsSupported) {
    rate = Pa_GetDeviceInfo(playback >= 0 ? playback : capture)->defaultSampleRate;
    // Frames are 20 ms, so only rates divisible by 50 will do.
    if (static_cast<unsigned>(rate) % 50 != 0) return fail("device rate not usable");
  }
  const auto frames = static_cast<unsigned long>(rate / 50);
  auto callbacks = std::make_unique<Callbacks>();
  callbacks->silence.assign(frames, 0);
  callbacks->discard.assign(frames, 0);
  PaStream* stream = nullptr;
  const PaError err =
      Pa_OpenStream(&stream, in_p, out_p, rate, frames, paClipOff, &Callbacks::OnAudio, callbacks.get());
  if (err != paNoError) return fail(Pa_GetErrorText(err));
  Pa_SetStreamFinishedCallback(stream, &Callbacks::OnFinished);
  auto device = std::unique_ptr<PortAudioDevice>(new PortAudioDevice(stream, static_cast<unsigned>(rate)));
  device->callbacks_ = std::move(callbacks);
  return device;
}

PortAudioDevice::PortAudioDevice(void* stream, unsigned rate) : stream_(stream), rate_(rate) {}

PortAudioDevice::~PortAudioDevice() {
  Stop();
  Pa_CloseStream(stream_);
}

bool PortAudioDevice::Start(FrameHandler on_frame, LossHandler on_lost) {
  callbacks_->on_frame = std::move(on_frame);
  callbacks_->on_lost = std::move(on_lost);
  callbacks_->stopping.store(false);
  return Pa_StartStream(stream_) == paNoError;
}

void PortAudioDevice::Stop() {
  callbacks_->stopping.store(true);
  if (Pa_IsStreamStopped(stream_) == 0) Pa_StopStream(stream_);
}

}  // namespace tellaro::stack
