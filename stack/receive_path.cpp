/*
 * Get drives the path: Steer updates the smoothed delay and starts or finishes time scaling, then
 * Produce runs until the fifo holds a whole frame, each call taking one step from the
 * PlayoutBuffer. A packet step is decoded, brought to the path's rate by ToRate, shown to the
 * Concealer, maybe shortened by Trim and passed by Emit through the TimeScaler into fifo_. A
 * missing step, a failed decode or a due insertion is filled by MakeUp instead. decoded_ and
 * resampled_ are scratch buffers reused by every step, so a span from ToRate lasts only until the
 * next decode or MakeUp.
 */
#include "stack/receive_path.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "stack/audio_trim.h"

namespace tellaro::stack {

namespace {

constexpr double kFrameMs = 20.0;
constexpr double kSmoothing = 0.1;  // per frame: about 200 ms
// Longer than the target by the first, the delay is shortened at once; by
// the second, after a while, so that it settles near the target. Either
// way until it is within the third.
constexpr double kShortenAboveMs = 20.0;
constexpr double kSettleAboveMs = 8.0;
constexpr double kSettleAfterMs = 2000.0;
constexpr double kShortenUntilMs = 3.0;
// Time scaling holds 33 ms before it gives anything out: it needs that
// much more audio in hand than the delay being played.
constexpr float kShortenRate = 0.8f;
constexpr double kScalingRoomMs = 50.0;
constexpr double kScalingRetryMs = 1000.0;
// Shorter than the target by the first, a frame is inserted where the audio
// is quiet; by the second, wherever it is, as underruns are near.
constexpr double kLengthenBelowMs = 5.0;
constexpr double kLengthenNowBelowMs = 8.0;
// Between two insertions or trims, so that the smoothed delay follows.
constexpr double kAdjustSpacingMs = 500.0;

}  // namespace

ReceivePath::ReceivePath(unsigned sample_rate) { Configure(sample_rate, {}); }

ReceivePath::~ReceivePath() = default;

// Everything tied to the old stream is rebuilt, and last_decoder_ is cleared because it pointed
// into the old decoders_ vector. The frame counters and last_adjust_ms_ are kept.
void ReceivePath::Configure(unsigned sample_rate, std::vector<Decoder> decoders) {
  rate_ = sample_rate;
  decoders_ = std::move(decoders);
  last_decoder_ = nullptr;
  buffer_.Reset();
  concealer_ = std::make_unique<Concealer>(rate_);
  scaler_ = std::make_unique<TimeScaler>(rate_);
  fifo_size_ = 0;
  has_lag_ = false;
  over_ = false;
  scaling_allowed_ms_ = -1e9;
}

const ReceivePath::Decoder* ReceivePath::Find(int payload_type) const {
  for (const Decoder& decoder : decoders_) {
    if (decoder.payload_type == payload_type) return &decoder;
  }
  return nullptr;
}

void ReceivePath::Put(const RtpPacket& packet, double arrival_ms) {
  const Decoder* decoder = Find(packet.payload_type);
  if (decoder != nullptr) buffer_.Put(packet, decoder->rtp_clock_rate, arrival_ms);
}

// The fifo plus what the scaler holds, at the path's rate: 320 samples at 16000 Hz give 20 ms.
double ReceivePath::PendingMs() const { return static_cast<double>(fifo_size_ + scaler_->held()) * 1000.0 / rate_; }

bool ReceivePath::Get(std::span<std::int16_t> frame, double now_ms) {
  if (decoders_.empty() || frame.size() > kMaxSamples) return false;
  Steer(now_ms);
  // Partial audio stays in the fifo for the next Get.
  while (fifo_size_ < frame.size() && Produce(now_ms)) {
  }
  if (fifo_size_ < frame.size()) return false;
  std::copy_n(fifo_.begin(), frame.size(), frame.begin());
  std::copy(fifo_.begin() + static_cast<std::ptrdiff_t>(frame.size()),
            fifo_.begin() + static_cast<std::ptrdiff_t>(fifo_size_), fifo_.begin());
  fifo_size_ -= frame.size();
  ++frames_played_;
  return true;
}

// The average is dropped while the buffer is not playing, so the first lag afterwards seeds it
// instead of being blended in.
void ReceivePath::Steer(double now_ms) {
  if (!buffer_.playing()) {
    has_lag_ = false;
    return;
  }
  const double lag = buffer_.LagMs(now_ms, PendingMs());
  smoothed_lag_ = has_lag_ ? smoothed_lag_ + kSmoothing * (lag - smoothed_lag_) : lag;
  has_lag_ = true;
  const double target = buffer_.TargetMs();
  if (smoothed_lag_ <= target + kSettleAboveMs) {
    over_ = false;
  } else if (!over_) {
    over_ = true;
    over_since_ms_ = now_ms;
  }
  // Once within 3 ms of target, Finish flushes the scaler's held audio into the fifo. Scaling
  // starts only when the delay is 20 ms over, no retry wait is pending and the lag without pending
  // audio leaves room for what the scaler holds back.
  if (scaler_->active() && smoothed_lag_ < target + kShortenUntilMs) {
    fifo_size_ += scaler_->Finish(std::span(fifo_).subspan(fifo_size_));
  } else if (!scaler_->active() && smoothed_lag_ > target + kShortenAboveMs && now_ms >= scaling_allowed_ms_ &&
             buffer_.LagMs(now_ms, 0.0) >= kScalingRoomMs) {
    scaler_->Start(kShortenRate);
  }
}

// With a target of 60 ms, a smoothed 70 ms counts only after two seconds over 68 ms, while 85 ms
// counts at once.
bool ReceivePath::TooLong(double now_ms) const {
  const double target = buffer_.TargetMs();
  return has_lag_ && smoothed_lag_ > target + kShortenUntilMs &&
         (smoothed_lag_ > target + kShortenAboveMs || (over_ && now_ms - over_since_ms_ >= kSettleAfterMs));
}

// With a target of 60 ms, a lag of 54 ms inserts only when the concealer finds the audio quiet,
// and 51 ms inserts regardless.
bool ReceivePath::ShouldInsert(double now_ms) const {
  if (!has_lag_ || scaler_->active() || now_ms - last_adjust_ms_ < kAdjustSpacingMs) return false;
  // The lag as it is now too: right after an underrun it has grown already.
  const double lag = std::max(smoothed_lag_, buffer_.LagMs(now_ms, PendingMs()));
  const double target = buffer_.TargetMs();
  return lag < target - kLengthenNowBelowMs || (lag < target - kLengthenBelowMs && concealer_->quiet());
}

// At most the excess over target + 3 ms, and at most half the piece. An excess of 13 ms at 8000 Hz
// allows 104 samples, so a 160-sample piece is capped at 80.
std::size_t ReceivePath::Trim(std::span<std::int16_t> pcm, double now_ms) {
  if (scaler_->active() || now_ms - last_adjust_ms_ < kAdjustSpacingMs || !TooLong(now_ms)) return 0;
  const double excess_ms = smoothed_lag_ - buffer_.TargetMs() - kShortenUntilMs;
  const auto most = std::min(static_cast<std::size_t>(excess_ms * rate_ / 1000.0), pcm.size() / 2);
  const std::size_t cut = TrimUnheard(pcm, most, concealer_->quiet(), rate_);
  if (cut == 0) return 0;
  last_adjust_ms_ = now_ms;
  shortened_samples_ += cut;
  return pcm.size() - cut;
}

bool ReceivePath::Produce(double now_ms) {
  const PlayoutBuffer::Step step = buffer_.Next(now_ms, PendingMs());
  switch (step.kind) {
    case PlayoutBuffer::StepKind::kWait: return false;
    case PlayoutBuffer::StepKind::kMissing:
      if (scaler_->active()) {
        // Time scaling needs audio in hand: what it holds plays first.
        fifo_size_ += scaler_->Finish(std::span(fifo_).subspan(fifo_size_));
        scaling_allowed_ms_ = now_ms + kScalingRetryMs;
        return true;
      }
      MakeUp();
      buffer_.Missed(kFrameMs);
      ++frames_concealed_;
      return true;
    case PlayoutBuffer::StepKind::kPacket: break;
  }
  // Checked only when a packet is due, so the frame is added ahead of real audio.
  if (ShouldInsert(now_ms)) {
    // The packet waits for the next turn.
    MakeUp();
    ++frames_inserted_;
    last_adjust_ms_ = now_ms;
    return true;
  }
  const Decoder* decoder = Find(step.payload_type);
  // A missing decoder or an empty decode is made up like a loss, but Played is reported because
  // the packet's turn was used.
  const std::size_t samples = decoder != nullptr ? decoder->session->Decode(step.payload, decoded_) : 0;
  if (samples == 0) {
    MakeUp();
    buffer_.Played(kFrameMs);
    ++frames_concealed_;
    return true;
  }
  // Set only after a successful decode, so MakeUp conceals with the codec that last produced
  // audio.
  last_decoder_ = decoder;
  std::span<std::int16_t> pcm = ToRate(*decoder, samples);
  concealer_->Decoded(pcm);
  if (const std::size_t kept = Trim(pcm, now_ms); kept > 0) pcm = pcm.first(kept);
  Emit(pcm);
  // The decoded duration at the decoder's own rate, before any Trim: 160 samples at 8000 Hz is 20
  // ms.
  buffer_.Played(static_cast<double>(samples) * 1000.0 / decoder->sample_rate);
  return true;
}

// One 20 ms frame comes from the last decoder's concealment, zero-padded when it made fewer
// samples. When nothing has been decoded yet, the frame is silence at the path's rate.
void ReceivePath::MakeUp() {
  std::span<std::int16_t> pcm;
  if (last_decoder_ != nullptr) {
    const std::size_t frame = last_decoder_->sample_rate / 50;
    const std::size_t made = last_decoder_->session->Conceal(std::span(decoded_).first(frame));
    std::fill(decoded_.begin() + static_cast<std::ptrdiff_t>(made),
              decoded_.begin() + static_cast<std::ptrdiff_t>(frame), std::int16_t{0});
    pcm = ToRate(*last_decoder_, frame);
  } else {
    pcm = std::span(resampled_).first(rate_ / 50);
    std::fill(pcm.begin(), pcm.end(), std::int16_t{0});
  }
  concealer_->Substitute(pcm);
  Emit(pcm);
}

// Without a resampler the decoded samples are returned as they are, so the rates must match. With
// one, 160 samples from 8000 to 16000 Hz become 320, capped at kMaxSamples.
std::span<std::int16_t> ReceivePath::ToRate(const Decoder& decoder, std::size_t samples) {
  const auto in = std::span(decoded_).first(samples);
  if (!decoder.resampler) return in;
  const std::size_t out = std::min<std::size_t>(samples * rate_ / decoder.sample_rate, kMaxSamples);
  const auto pcm = std::span(resampled_).first(out);
  decoder.resampler->Process(in, pcm);
  return pcm;
}

// Every piece passes through the scaler. What went in, minus what came out and what the scaler
// newly holds, counts as shortened: 320 in, 256 written and nothing held before or after adds 64.
void ReceivePath::Emit(std::span<const std::int16_t> pcm) {
  const std::size_t held = scaler_->held();
  const std::size_t written = scaler_->Process(pcm, std::span(fifo_).subspan(fifo_size_));
  shortened_samples_ += pcm.size() + held - written - scaler_->held();
  fifo_size_ += written;
}

ReceiveStats ReceivePath::Stats() const {
  const PacketCounts counts = buffer_.Counts();
  ReceiveStats stats;
  stats.delay_ms = has_lag_ ? smoothed_lag_ : 0.0;
  stats.target_delay_ms = buffer_.TargetMs();
  stats.jitter_ms = buffer_.JitterMs();
  stats.packets_received = counts.received;
  stats.packets_lost = counts.lost;
  stats.packets_late = counts.late;
  stats.packets_duplicate = counts.duplicate;
  stats.restarts = counts.restarts;
  stats.frames_played = frames_played_;
  stats.frames_concealed = frames_concealed_;
  stats.frames_inserted = frames_inserted_;
  stats.shortened_ms = static_cast<double>(shortened_samples_) * 1000.0 / rate_;
  return stats;
}

}  // namespace tellaro::stack
