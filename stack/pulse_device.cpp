/*
 * Runs a call's audio through the sound server as one record stream and one playback stream, both
 * mono 16-bit at the device's rate. The playback stream's write requests drive everything: for
 * each whole frame requested, OnWritable hands the frame handler the oldest waiting microphone
 * frame (or silence) and writes back the frame it fills. OnCaptured queues captured samples,
 * capped at three frames, but only once the source is known to be a real microphone; a move of the
 * capture stream starts that check again. Start connects both streams under the mainloop lock and
 * waits for them. Stop detaches every callback before releasing the streams.
 */
#include "stack/pulse_device.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/proplist.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace tellaro::stack {

namespace {

// Microphone audio kept waiting for the speaker's clock; more than this is
// delay no one wants, so the oldest goes.
constexpr std::size_t kMaxWaitingFrames = 3;
// How much the speaker stream keeps queued at the server.
constexpr std::uint32_t kPlaybackFrames = 3;

// Returns nullptr when no stream can be made, which Start checks for both streams before going on.
pa_stream* NewStream(pa_context* context, const char* name, unsigned rate) {
  const pa_sample_spec spec{PA_SAMPLE_S16LE, rate, 1};
  pa_proplist* props = pa_proplist_new();
  pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Tellaro");
  pa_proplist_sets(props, PA_PROP_APPLICATION_ICON_NAME, "tellaro");
  pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "phone");
  pa_stream* stream = pa_stream_new_with_proplist(context, name, &spec, nullptr, props);
  pa_proplist_free(props);
  return stream;
}

}  // namespace

// Everything here is touched only on libpulse's thread or under its lock.
struct PulseDevice::Streams {
  pa_threaded_mainloop* mainloop = nullptr;
  pa_stream* capture = nullptr;
  pa_stream* playback = nullptr;
  FrameHandler on_frame;
  LossHandler on_lost;
  // Samples in one 20 ms frame: rate / 50, e.g. 960 at 48000 Hz.
  std::size_t frame_samples = 0;
  std::vector<std::int16_t> waiting;  // microphone samples not yet used
  std::vector<std::int16_t> capture_frame;
  std::vector<std::int16_t> playback_frame;
  bool running = false;  // both streams connected: a failure from now on is a loss
  // Set by the first failure after Start succeeds, so on_lost runs at most once per Start; only
  // Start clears it.
  bool lost = false;
  // The capture stream's source is a real one: not (yet known not to be) a
  // sink's monitor, where the server moves the stream when its source goes.
  // A monitor plays the far end back to it, in a loop that never ends.
  bool microphone = false;
  // The outstanding source query, or null; CancelCheck cancels it if still running and releases
  // it.
  pa_operation* checking = nullptr;  // the question about the source

  // Drops audio until the answer comes, discards samples from the previous source, and cancels an
  // earlier question so a stale answer cannot overwrite the new one.
  void CheckSource() {
    microphone = false;
    waiting.clear();
    CancelCheck();
    checking = pa_context_get_source_info_by_index(pa_stream_get_context(capture), pa_stream_get_device_index(capture),
                                                   &Streams::OnSourceInfo, this);
  }

  void CancelCheck() {
    if (checking == nullptr) return;
    if (pa_operation_get_state(checking) == PA_OPERATION_RUNNING) pa_operation_cancel(checking);
    pa_operation_unref(checking);
    checking = nullptr;
  }

  static void OnSourceInfo(pa_context*, const pa_source_info* info, int eol, void* user) {
    auto* self = static_cast<Streams*>(user);
    // End of the reply, or a failed query, leaves microphone false, so frames stay silent.
    if (eol != 0 || info == nullptr) return;
    self->microphone = info->monitor_of_sink == PA_INVALID_INDEX;
  }

  // Registered on the capture stream only: the playback stream's device is never checked.
  static void OnMoved(pa_stream*, void* user) { static_cast<Streams*>(user)->CheckSource(); }

  static void OnState(pa_stream*, void* user) {
    auto* self = static_cast<Streams*>(user);
    // Signals on every change, even before running, so Start's wait sees streams become ready or
    // fail.
    pa_threaded_mainloop_signal(self->mainloop, 0);
    // Failures during Start are reported by Start's return value; after one loss, later state
    // changes are ignored.
    if (!self->running || self->lost) return;
    if (!self->Good(self->capture) || !self->Good(self->playback)) {
      self->lost = true;
      if (self->on_lost) self->on_lost();
    }
  }

  static bool Good(pa_stream* stream) { return PA_STREAM_IS_GOOD(pa_stream_get_state(stream)); }

  static void OnCaptured(pa_stream* stream, std::size_t, void* user) {
    auto* self = static_cast<Streams*>(user);
    const void* data = nullptr;
    std::size_t bytes = 0;
    // Each peeked fragment is dropped before peeking the next; a fragment with no data but a size
    // is a hole, filled with zeros.
    while (pa_stream_readable_size(stream) > 0 && pa_stream_peek(stream, &data, &bytes) == 0 && bytes > 0) {
      const std::size_t samples = bytes / sizeof(std::int16_t);
      if (!self->microphone) {
        // Not a microphone: its audio is dropped and the frames stay silent.
      } else if (data != nullptr) {
        const auto* begin = static_cast<const std::int16_t*>(data);
        self->waiting.insert(self->waiting.end(), begin, begin + samples);
      } else {
        self->waiting.insert(self->waiting.end(), samples, 0);  // a hole in the stream
      }
      pa_stream_drop(stream);
    }
    // Trims the oldest samples: at 48000 Hz the limit is 2880, so 3500 waiting samples lose their
    // first 620.
    const std::size_t limit = kMaxWaitingFrames * self->frame_samples;
    if (self->waiting.size() > limit) {
      self->waiting.erase(self->waiting.begin(),
                          self->waiting.begin() + static_cast<std::ptrdiff_t>(self->waiting.size() - limit));
    }
  }

  static void OnWritable(pa_stream* stream, std::size_t bytes, void* user) {
    auto* self = static_cast<Streams*>(user);
    const std::size_t frame_bytes = self->frame_samples * sizeof(std::int16_t);
    // The first requests come while Start still waits for both streams.
    for (; bytes >= frame_bytes; bytes -= frame_bytes) {
      if (self->waiting.size() >= self->frame_samples) {
        const auto end = self->waiting.begin() + static_cast<std::ptrdiff_t>(self->frame_samples);
        std::copy(self->waiting.begin(), end, self->capture_frame.begin());
        self->waiting.erase(self->waiting.begin(), end);
      } else {
        std::fill(self->capture_frame.begin(), self->capture_frame.end(), std::int16_t{0});
      }
      // A null free callback makes libpulse copy the data, so playback_frame can be refilled on
      // the next pass.
      self->on_frame(self->capture_frame, self->playback_frame);
      pa_stream_write(stream, self->playback_frame.data(), frame_bytes, nullptr, 0, PA_SEEK_RELATIVE);
    }
  }
};

// Only stores the names and rate; nothing reaches the server until Start.
PulseDevice::PulseDevice(std::shared_ptr<PulseSession> session, std::string capture, std::string playback,
                         unsigned rate)
    : session_(std::move(session)),
      capture_(std::move(capture)),
      playback_(std::move(playback)),
      rate_(rate),
      streams_(std::make_unique<Streams>()) {}

PulseDevice::~PulseDevice() { Stop(); }

bool PulseDevice::Start(FrameHandler on_frame, LossHandler on_lost) {
  // Releases streams from an earlier Start, so Start can be called again.
  Stop();
  if (!session_ || !session_->Ok()) return false;
  Streams& s = *streams_;
  s.mainloop = session_->mainloop();
  s.on_frame = std::move(on_frame);
  s.on_lost = std::move(on_lost);
  s.frame_samples = rate_ / 50;
  s.capture_frame.assign(s.frame_samples, 0);
  s.playback_frame.assign(s.frame_samples, 0);
  s.waiting.clear();
  // Two frames beyond the cap, because OnCaptured appends before it trims.
  s.waiting.reserve((kMaxWaitingFrames + 2) * s.frame_samples);
  s.lost = false;
  const auto frame_bytes = static_cast<std::uint32_t>(s.frame_samples * sizeof(std::int16_t));

  // Held while streams are made, connected and waited for; callbacks cannot run meanwhile except
  // inside the wait.
  pa_threaded_mainloop_lock(s.mainloop);
  s.capture = NewStream(session_->context(), "Microphone", rate_);
  s.playback = NewStream(session_->context(), "Call", rate_);
  bool ok = s.capture != nullptr && s.playback != nullptr;
  if (ok) {
    pa_stream_set_state_callback(s.capture, &Streams::OnState, &s);
    pa_stream_set_state_callback(s.playback, &Streams::OnState, &s);
    pa_stream_set_read_callback(s.capture, &Streams::OnCaptured, &s);
    pa_stream_set_moved_callback(s.capture, &Streams::OnMoved, &s);
    pa_stream_set_write_callback(s.playback, &Streams::OnWritable, &s);
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY);
    // Server-default maximum; a fragment size of one frame makes captured audio arrive about a
    // frame at a time.
    const pa_buffer_attr record_attr{static_cast<std::uint32_t>(-1), 0, 0, 0, frame_bytes};
    // Playing starts with the first frame: the speaker's requests are the clock.
    const pa_buffer_attr play_attr{static_cast<std::uint32_t>(-1), kPlaybackFrames * frame_bytes, frame_bytes,
                                   frame_bytes, 0};
    // An empty name passes null, letting the server choose and follow the default device.
    ok = pa_stream_connect_record(s.capture, capture_.empty() ? nullptr : capture_.c_str(), &record_attr, flags) ==
             0 &&
         pa_stream_connect_playback(s.playback, playback_.empty() ? nullptr : playback_.c_str(), &play_attr, flags,
                                    nullptr, nullptr) == 0;
    const auto ready = [&s] {
      return pa_stream_get_state(s.capture) == PA_STREAM_READY && pa_stream_get_state(s.playback) == PA_STREAM_READY;
    };
    // Waits until both are ready or either has failed; a timeout or a failure makes ok false.
    ok = ok && session_->WaitLocked([&s, &ready] {
      return ready() || !Streams::Good(s.capture) || !Streams::Good(s.playback);
    }) && ready();
  }
  // Only from here does OnState report a stream's failure as a loss.
  s.running = ok;
  // The source is asked about only once the capture stream is ready and has a device.
  if (ok) s.CheckSource();
  pa_threaded_mainloop_unlock(s.mainloop);
  // Releases any half-made streams; called after unlocking because Stop takes the lock itself.
  if (!ok) Stop();
  return ok;
}

void PulseDevice::Stop() {
  Streams& s = *streams_;
  // Never started: there is no mainloop to lock and no stream.
  if (s.mainloop == nullptr) return;
  pa_threaded_mainloop_lock(s.mainloop);
  s.running = false;
  s.CancelCheck();
  for (pa_stream** stream : {&s.capture, &s.playback}) {
    if (*stream == nullptr) continue;
    // Callbacks are cleared before disconnecting, so none runs for a stream being released.
    pa_stream_set_state_callback(*stream, nullptr, nullptr);
    pa_stream_set_read_callback(*stream, nullptr, nullptr);
    pa_stream_set_write_callback(*stream, nullptr, nullptr);
    pa_stream_set_moved_callback(*stream, nullptr, nullptr);
    pa_stream_disconnect(*stream);
    pa_stream_unref(*stream);
    *stream = nullptr;
  }
  pa_threaded_mainloop_unlock(s.mainloop);
}

std::pair<std::string, std::string> PulseDevice::DeviceNames() const {
  const Streams& s = *streams_;
  std::pair<std::string, std::string> names;
  if (s.mainloop == nullptr) return names;
  pa_threaded_mainloop_lock(s.mainloop);
  // Outside a successful Start the streams may be null; a name may also be null and then stays
  // empty.
  if (s.running) {
    if (const char* name = pa_stream_get_device_name(s.capture)) names.first = name;
    if (const char* name = pa_stream_get_device_name(s.playback)) names.second = name;
  }
  pa_threaded_mainloop_unlock(s.mainloop);
  return names;
}

}  // namespace tellaro::stack
