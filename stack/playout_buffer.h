// A call's received RTP packets waiting for their turn to play.
//
// Packets are kept in media-time order (sequence numbers and timestamps are
// unwrapped, so both may wrap); duplicates and packets whose turn has passed
// are dropped. Playout follows the sender's time line some delay behind the
// quickest arrival (the lag), which the caller steers towards a target: the
// delay that nearly all recent packets' lateness stayed within (see
// JitterEstimator), never below 20 ms nor above 400 ms.
//
// A turn whose packet has not come is missing: the caller makes up its
// audio. Should packets whose turns were made up that way still come while
// nothing real has played since, they play after all: a delay spike
// lengthens the delay at once instead of losing the spike's audio. Once
// 120 ms have been made up, only comfort noise plays: then the next packet
// (after a pause in the far end's sending, or an outage) starts at the
// target delay, the delay so adapting unheard. Turns
// are never made up before the quickest packet could have brought them, so
// a caller asking faster than real time gets nothing rather than made-up
// audio; after two seconds of made-up turns the stream counts as paused and
// waits for packets again.
//
// A packet from another source or at another clock rate, or three in a row
// whose timestamps elapsed time cannot explain, start the time line afresh.
// Times are milliseconds of one steady clock, passed in; not thread-safe.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "stack/jitter_estimator.h"

namespace tellaro::stack {

// The parts of an RTP packet its playout needs.
struct RtpPacket {
  std::uint16_t sequence = 0;
  std::uint32_t timestamp = 0;
  std::uint32_t ssrc = 0;
  std::uint8_t payload_type = 0;
  std::span<const std::uint8_t> payload;
};

struct PacketCounts {
  std::uint64_t received = 0;   // packets taken in once each, late ones included
  std::uint64_t lost = 0;       // sequence numbers never received
  std::uint64_t late = 0;       // dropped: their turn had passed
  std::uint64_t duplicate = 0;  // dropped: received before
  std::uint64_t restarts = 0;   // time lines started afresh
};

class PlayoutBuffer {
 public:
  static constexpr std::size_t kCapacity = 64;
  static constexpr std::size_t kMaxPayload = 1024;
  static constexpr double kMinDelayMs = 20.0;
  static constexpr double kMaxDelayMs = 400.0;

  enum class StepKind {
    kWait,     // nothing to play yet
    kPacket,   // play `payload`, then call Played
    kMissing,  // make up the turn's audio, then call Missed
  };
  struct Step {
    StepKind kind = StepKind::kWait;
    std::uint8_t payload_type = 0;
    std::span<const std::uint8_t> payload;  // valid until the next call
  };

  PlayoutBuffer();

  // A packet whose payload's RTP clock runs at `clock_rate` arrived at `arrival_ms`.
  void Put(const RtpPacket& packet, unsigned clock_rate, double arrival_ms);

  // The next turn at `now_ms`, while `pending_ms` of audio taken from
  // earlier turns is still to be played.
  Step Next(double now_ms, double pending_ms);
  // The packet of the last step made `ms` of audio.
  void Played(double ms);
  // `ms` of audio was made up for a missing turn.
  void Missed(double ms);

  bool playing() const { return state_ == State::kPlaying; }
  // How far behind the quickest arrival the audio played after `pending_ms` is.
  double LagMs(double now_ms, double pending_ms) const;
  double TargetMs() const;
  double JitterMs() const { return estimator_.interarrival_jitter_ms(); }
  PacketCounts Counts() const;

  // Forgets every packet and the time line.
  void Reset();

 private:
  enum class State { kIdle, kBuffering, kPlaying };
  struct Slot {
    bool used = false;
    std::int64_t sequence = 0;
    double media_ms = 0.0;
    std::uint8_t payload_type = 0;
    std::size_t size = 0;
    std::array<std::uint8_t, kMaxPayload> payload;
  };

  void StartTimeLine(const RtpPacket& packet, unsigned clock_rate, double arrival_ms);
  void Store(const RtpPacket& packet, std::int64_t sequence, double media_ms);
  Slot* Earliest();
  // Drops the packets before `media_ms`, counting them as late.
  void DropBefore(double media_ms);
  bool SeenBefore(std::int64_t sequence) const;
  void MarkSeen(std::int64_t sequence);
  Step Play(Slot& slot);

  State state_ = State::kIdle;
  bool has_line_ = false;
  std::array<Slot, kCapacity> slots_;
  JitterEstimator estimator_;
  std::uint32_t ssrc_ = 0;
  unsigned clock_rate_ = 8000;
  // Unwrapped sequence and timestamp of the newest packet so far.
  std::int64_t top_sequence_ = 0;
  std::int64_t top_timestamp_ = 0;
  std::int64_t first_sequence_ = 0;
  std::uint64_t seen_ = 0;  // bit n: top_sequence_ - n was received
  int unexplained_ = 0;     // packets in a row whose timestamps do not fit
  // Media time of the next turn, and how much of the time before it was
  // made up since the last packet played.
  double turn_ms_ = 0.0;
  double made_up_ms_ = 0.0;
  Slot* current_ = nullptr;
  PacketCounts counts_;
  std::uint64_t expected_before_ = 0;  // sequence numbers of earlier time lines
};

}  // namespace tellaro::stack
