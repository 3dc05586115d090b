#include "stack/recorder.h"

#include <algorithm>
#include <array>

namespace tellaro::stack {

std::shared_ptr<Recorder> Recorder::Create(const std::string& path, unsigned sample_rate, std::string* error,
                                           std::function<void()> on_write_error) {
  auto writer = WavWriter::Create(path, sample_rate, error, std::move(on_write_error));
  if (!writer) return nullptr;
  return std::make_shared<Recorder>(std::move(writer));
}

namespace {
// Lateness the device's clock may have without a gap being filled: bursts of
// a few frames are how sound servers deliver.
constexpr std::uint64_t kSlackFrames = 5;
// A recorder left unfed longer than this at its end was not recording a call.
constexpr auto kLongestTail = std::chrono::seconds(5);
}  // namespace

Recorder::~Recorder() {
  if (!started_) return;
  const auto now = Clock::now();
  const std::uint64_t due = Due(now);
  const std::uint64_t longest = static_cast<std::uint64_t>(kLongestTail.count()) * writer_->SampleRate();
  if (due > written_) WriteSilence(std::min(due - written_, longest));
}

std::uint64_t Recorder::Due(Clock::time_point now) const {
  const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(now - start_).count();
  return static_cast<std::uint64_t>(elapsed) * writer_->SampleRate() / 1000000;
}

void Recorder::PutFrame(std::span<const std::int16_t> frame) {
  const auto now = Clock::now();
  if (!started_) {
    started_ = true;
    // The first frame ends now.
    start_ = now - std::chrono::microseconds(frame.size() * 1000000 / writer_->SampleRate());
  }
  const std::uint64_t due = Due(now);
  if (due > written_ + (kSlackFrames + 1) * frame.size()) WriteSilence(due - written_ - frame.size());
  writer_->Write(frame);
  written_ += frame.size();
}

void Recorder::WriteSilence(std::uint64_t samples) {
  static constexpr std::array<std::int16_t, 320> kSilence{};
  while (samples > 0) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(samples, kSilence.size()));
    writer_->Write(std::span(kSilence.data(), n));
    written_ += n;
    samples -= n;
  }
}

}  // namespace tellaro::stack
