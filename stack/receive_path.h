// The receiving half of a call's audio: RTP payloads in, 20 ms frames out at
// the stream's sample rate, through a PlayoutBuffer. Missing audio is made
// up by the decoder that played last and shaped by a Concealer. The delay is
// steered towards the buffer's target. While it is more than 20 ms too long
// (or 8 ms for two seconds), audio is taken out until it is within 3 ms:
// by time scaling where enough audio is in hand, else from quiet or
// periodic stretches (see TrimUnheard).
// While it is more than 5 ms too short, a made-up frame is inserted where the
// audio is quiet (8 ms: wherever it is). At most one insertion or cut every
// half second.
//
// Not thread-safe: the caller keeps Put and Get apart. Get neither blocks
// nor allocates.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "stack/codec.h"
#include "stack/concealer.h"
#include "stack/playout_buffer.h"
#include "stack/receive_stats.h"
#include "stack/resampler.h"
#include "stack/time_scaler.h"

namespace tellaro::stack {

class ReceivePath {
 public:
  struct Decoder {
    int payload_type = -1;
    unsigned rtp_clock_rate = 8000;
    unsigned sample_rate = 8000;
    std::unique_ptr<CodecSession> session;
    std::unique_ptr<Resampler> resampler;  // to the path's rate, when sample_rate differs
  };

  explicit ReceivePath(unsigned sample_rate = 8000);
  ~ReceivePath();
  ReceivePath(const ReceivePath&) = delete;
  ReceivePath& operator=(const ReceivePath&) = delete;

  // Decoders for the payload types the far end may send, their audio
  // resampled to `sample_rate`. Forgets what was buffered; may allocate.
  void Configure(unsigned sample_rate, std::vector<Decoder> decoders);
  // A packet arrived at `arrival_ms` (milliseconds of a steady clock).
  // Payload types without a decoder are ignored.
  void Put(const RtpPacket& packet, double arrival_ms);
  // Fills `frame` (20 ms at the path's rate) with what plays at `now_ms`
  // (the clock of Put). False when there is nothing to play: before the
  // first packet's turn, when asked ahead of the sender, and once the far
  // end has sent nothing for two seconds.
  bool Get(std::span<std::int16_t> frame, double now_ms);
  ReceiveStats Stats() const;

 private:
  static constexpr std::size_t kMaxSamples = 4096;

  bool Produce(double now_ms);
  void Steer(double now_ms);
  bool TooLong(double now_ms) const;
  bool ShouldInsert(double now_ms) const;
  // Shortens a decoded piece where it goes unheard when the delay is too
  // long; returns the samples left, 0 when it stays as it is.
  std::size_t Trim(std::span<std::int16_t> pcm, double now_ms);
  void MakeUp();
  std::span<std::int16_t> ToRate(const Decoder& decoder, std::size_t samples);
  void Emit(std::span<const std::int16_t> pcm);
  double PendingMs() const;
  const Decoder* Find(int payload_type) const;

  unsigned rate_;
  std::vector<Decoder> decoders_;
  const Decoder* last_decoder_ = nullptr;
  PlayoutBuffer buffer_;
  std::unique_ptr<Concealer> concealer_;
  std::unique_ptr<TimeScaler> scaler_;
  std::array<std::int16_t, 2 * kMaxSamples> fifo_{};
  std::size_t fifo_size_ = 0;
  std::array<std::int16_t, kMaxSamples> decoded_{};    // at a decoder's rate
  std::array<std::int16_t, kMaxSamples> resampled_{};  // at the path's rate
  bool has_lag_ = false;
  double smoothed_lag_ = 0.0;
  bool over_ = false;  // the delay has been somewhat too long since over_since_ms_
  double over_since_ms_ = 0.0;
  double last_adjust_ms_ = -1e9;
  double scaling_allowed_ms_ = -1e9;
  std::uint64_t frames_played_ = 0;
  std::uint64_t frames_concealed_ = 0;
  std::uint64_t frames_inserted_ = 0;
  std::uint64_t shortened_samples_ = 0;
};

}  // namespace tellaro::stack
