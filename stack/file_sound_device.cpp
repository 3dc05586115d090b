/*
 * Builds a sound device out of WAV files. Open reads the whole capture file into memory and takes
 * its sample rate, then creates the playback writer at that same rate. Start hands the frame and
 * loss handlers to a FrameClock, whose thread calls Tick once per frame. Tick copies the next
 * ClockRate()/50 samples into the capture buffer, pads the rest with zeros, passes both buffers to
 * the frame handler and writes the playback buffer out. frames_ is atomic, so Frames() can be read
 * from another thread while Tick runs on the clock thread.
 */
#include "stack/file_sound_device.h"

#include <sndfile.h>

#include <algorithm>
#include <utility>

namespace tellaro::stack {

std::unique_ptr<FileSoundDevice> FileSoundDevice::Open(const Options& options, std::string* error) {
  unsigned rate = options.rate;
  std::vector<std::int16_t> capture;
  if (!options.capture_path.empty()) {
    SF_INFO info{};
    SNDFILE* file = sf_open(options.capture_path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
      if (error != nullptr) *error = sf_strerror(nullptr);
      return nullptr;
    }
    // Frames are 20 ms long, so the rate must divide by 50 to give a whole number of samples per
    // frame. For example, 16000 gives 320 samples, while 11025 is refused.
    if (info.channels != 1 || info.samplerate <= 0 || info.samplerate % 50 != 0) {
      if (error != nullptr) *error = "capture file must be mono at a rate divisible by 50";
      sf_close(file);
      return nullptr;
    }
    rate = static_cast<unsigned>(info.samplerate);
    capture.resize(static_cast<std::size_t>(info.frames));
    const sf_count_t read = sf_read_short(file, capture.data(), info.frames);
    // A short read keeps only what was read, and a negative count leaves the buffer empty, which
    // then plays as silence.
    capture.resize(static_cast<std::size_t>(std::max<sf_count_t>(read, 0)));
    sf_close(file);
  }
  std::unique_ptr<WavWriter> playback;
  if (!options.playback_path.empty()) {
    // Playback uses the capture file's rate, so both buffers handed to the frame handler have the
    // same length. If the writer cannot be created, Open fails as well.
    playback = WavWriter::Create(options.playback_path, rate, error);
    if (!playback) return nullptr;
  }
  return std::unique_ptr<FileSoundDevice>(
      new FileSoundDevice(options, rate, std::move(capture), std::move(playback)));
}

// The capture and playback buffers are sized once to one frame (rate/50 samples) and reused on
// every tick, so Tick never allocates.
FileSoundDevice::FileSoundDevice(const Options& options, unsigned rate, std::vector<std::int16_t> capture,
                                 std::unique_ptr<WavWriter> playback)
    : options_(options),
      rate_(rate),
      capture_file_(std::move(capture)),
      playback_file_(std::move(playback)),
      capture_(rate / 50, 0),
      playback_(rate / 50, 0) {}

// Stop joins the clock thread here, while the buffers and handlers that Tick uses still exist.
FileSoundDevice::~FileSoundDevice() { Stop(); }

bool FileSoundDevice::Start(FrameHandler on_frame, LossHandler on_lost) {
  // Stopping first joins any earlier clock thread before the handlers it calls are replaced.
  Stop();
  on_frame_ = std::move(on_frame);
  on_lost_ = std::move(on_lost);
  clock_.Start([this] { return Tick(); }, options_.realtime);
  return true;
}

void FileSoundDevice::Stop() { clock_.Stop(); }

void FileSoundDevice::FlushPlayback() {
  if (playback_file_) playback_file_->Flush();
}

bool FileSoundDevice::Tick() {
  // An empty capture buffer skips this check and always yields n = 0, which is pure silence. Under
  // kSilence, position_ stays at the end, so every later frame is silence too. Returning false
  // after on_lost_ ends the clock thread.
  if (position_ >= capture_file_.size() && !capture_file_.empty()) {
    if (options_.at_end == AtEnd::kLost) {
      if (on_lost_) on_lost_();
      return false;
    }
    if (options_.at_end == AtEnd::kLoop) position_ = 0;
  }
  // The inner min keeps the subtraction from wrapping. For example, with 320-sample frames and 100
  // samples left, n is 100 and the next line zero-fills the other 220.
  const std::size_t n = std::min(capture_.size(), capture_file_.size() - std::min(position_, capture_file_.size()));
  std::copy_n(capture_file_.begin() + static_cast<std::ptrdiff_t>(position_), n, capture_.begin());
  std::fill(capture_.begin() + static_cast<std::ptrdiff_t>(n), capture_.end(), std::int16_t{0});
  position_ += n;
  on_frame_(capture_, playback_);
  if (playback_file_) {
    // frames_ still holds the count from before this frame, so the unpaced flush falls on every
    // 25th frame, which is once per 500 ms of audio.
    playback_file_->Write(playback_);
    // Unpaced frames come faster than the writer's period; keep its ring from
    // overflowing by waiting for it now and then (no real-time thread here).
    if (!options_.realtime && frames_.load() % 25 == 24) playback_file_->Flush();
  }
  frames_.fetch_add(1);
  return true;
}

}  // namespace tellaro::stack
