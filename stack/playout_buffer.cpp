#include "stack/playout_buffer.h"

#include <algorithm>
#include <cmath>

namespace tellaro::stack {

namespace {

// A packet within this much of its turn is its turn's: a quarter frame.
constexpr double kToleranceMs = 5.0;
constexpr double kMarginMs = 10.0;
constexpr double kStartEarlyMs = 10.0;
constexpr double kPauseMs = 2000.0;
// Made up for this long, the audio has faded to comfort noise (Concealer).
constexpr double kComfortOnlyMs = 120.0;
// Further behind than the longest delay by this much, playout skips ahead.
constexpr double kCatchUpMs = 100.0;
// A timestamp this far from what elapsed time explains belongs to another time line...
constexpr double kUnexplainedMs = 1000.0;
// ...once this many packets in a row say so.
constexpr int kUnexplainedInARow = 3;

}  // namespace

PlayoutBuffer::PlayoutBuffer() = default;

void PlayoutBuffer::Put(const RtpPacket& packet, unsigned clock_rate, double arrival_ms) {
  if (packet.payload.size() > kMaxPayload || clock_rate == 0) return;
  if (state_ == State::kIdle || packet.ssrc != ssrc_ || clock_rate != clock_rate_) {
    StartTimeLine(packet, clock_rate, arrival_ms);
    return;
  }
  const std::int64_t sequence =
      top_sequence_ + static_cast<std::int16_t>(packet.sequence - static_cast<std::uint16_t>(top_sequence_));
  if (SeenBefore(sequence)) {
    ++counts_.duplicate;
    return;
  }
  const std::int64_t timestamp =
      top_timestamp_ + static_cast<std::int32_t>(packet.timestamp - static_cast<std::uint32_t>(top_timestamp_));
  const double media_ms = static_cast<double>(timestamp) * 1000.0 / clock_rate_;
  if (std::abs(arrival_ms - media_ms - estimator_.base_transit_ms()) > kUnexplainedMs) {
    if (++unexplained_ >= kUnexplainedInARow) {
      StartTimeLine(packet, clock_rate, arrival_ms);
      return;
    }
    ++counts_.received;
    ++counts_.late;
    return;
  }
  unexplained_ = 0;
  MarkSeen(sequence);
  top_timestamp_ = std::max(top_timestamp_, timestamp);
  first_sequence_ = std::min(first_sequence_, sequence);
  ++counts_.received;
  estimator_.Add(media_ms, arrival_ms);
  if (state_ == State::kPlaying && media_ms < turn_ms_ - made_up_ms_ - kToleranceMs) {
    ++counts_.late;
    return;
  }
  Store(packet, sequence, media_ms);
}

void PlayoutBuffer::StartTimeLine(const RtpPacket& packet, unsigned clock_rate, double arrival_ms) {
  if (has_line_) {
    expected_before_ += static_cast<std::uint64_t>(top_sequence_ - first_sequence_ + 1);
    if (state_ != State::kIdle) ++counts_.restarts;
  }
  has_line_ = true;
  for (Slot& slot : slots_) slot.used = false;
  current_ = nullptr;
  ssrc_ = packet.ssrc;
  clock_rate_ = clock_rate;
  top_sequence_ = first_sequence_ = packet.sequence;
  top_timestamp_ = packet.timestamp;
  seen_ = 1;
  unexplained_ = 0;
  const double media_ms = static_cast<double>(packet.timestamp) * 1000.0 / clock_rate_;
  estimator_.Rebase();
  estimator_.Add(media_ms, arrival_ms);
  ++counts_.received;
  if (state_ == State::kPlaying) {
    // The audio until this packet's turn, at the delay of now, is made up.
    turn_ms_ = media_ms - TargetMs();
    made_up_ms_ = 0.0;
  } else {
    state_ = State::kBuffering;
  }
  Store(packet, top_sequence_, media_ms);
}

void PlayoutBuffer::Store(const RtpPacket& packet, std::int64_t sequence, double media_ms) {
  Slot* slot = nullptr;
  for (Slot& candidate : slots_) {
    if (!candidate.used) {
      slot = &candidate;
      break;
    }
  }
  if (slot == nullptr) {
    // Full: the oldest packet could not play in time anyway.
    slot = Earliest();
    ++counts_.late;
  }
  slot->used = true;
  slot->sequence = sequence;
  slot->media_ms = media_ms;
  slot->payload_type = packet.payload_type;
  slot->size = packet.payload.size();
  std::copy(packet.payload.begin(), packet.payload.end(), slot->payload.begin());
}

PlayoutBuffer::Slot* PlayoutBuffer::Earliest() {
  Slot* earliest = nullptr;
  for (Slot& slot : slots_) {
    if (slot.used && (earliest == nullptr || slot.media_ms < earliest->media_ms)) earliest = &slot;
  }
  return earliest;
}

void PlayoutBuffer::DropBefore(double media_ms) {
  for (Slot& slot : slots_) {
    if (slot.used && slot.media_ms < media_ms) {
      slot.used = false;
      ++counts_.late;
    }
  }
}

bool PlayoutBuffer::SeenBefore(std::int64_t sequence) const {
  if (sequence > top_sequence_ || top_sequence_ - sequence >= 64) return false;
  return (seen_ >> (top_sequence_ - sequence)) & 1u;
}

void PlayoutBuffer::MarkSeen(std::int64_t sequence) {
  if (sequence > top_sequence_) {
    const std::int64_t shift = sequence - top_sequence_;
    seen_ = shift >= 64 ? 0 : seen_ << shift;
    top_sequence_ = sequence;
  }
  if (top_sequence_ - sequence < 64) seen_ |= std::uint64_t{1} << (top_sequence_ - sequence);
}

PlayoutBuffer::Step PlayoutBuffer::Play(Slot& slot) {
  current_ = &slot;
  return {StepKind::kPacket, slot.payload_type, std::span<const std::uint8_t>(slot.payload.data(), slot.size)};
}

PlayoutBuffer::Step PlayoutBuffer::Next(double now_ms, double pending_ms) {
  current_ = nullptr;
  if (state_ == State::kIdle) return {};
  const double base = estimator_.base_transit_ms();
  if (state_ == State::kBuffering) {
    const Slot* first = Earliest();
    if (first == nullptr) {
      state_ = State::kIdle;
      return {};
    }
    // Starting within half a frame of the target.
    if (now_ms - base - first->media_ms < TargetMs() - kStartEarlyMs) return {};
    turn_ms_ = first->media_ms;
    made_up_ms_ = 0.0;
    state_ = State::kPlaying;
  }
  const double lag = now_ms - base - (turn_ms_ - pending_ms);
  if (lag > kMaxDelayMs + kCatchUpMs) {
    // The caller stopped asking for a while: what it missed is not played.
    turn_ms_ += lag - TargetMs();
    made_up_ms_ = 0.0;
  }
  DropBefore(turn_ms_ - made_up_ms_ - kToleranceMs);
  Slot* next = Earliest();
  if (next != nullptr && next->media_ms < turn_ms_ - kToleranceMs) {
    if (now_ms - base - (next->media_ms - pending_ms) <= kMaxDelayMs) {
      turn_ms_ = next->media_ms;
      made_up_ms_ = 0.0;
      return Play(*next);
    }
    DropBefore(turn_ms_ - kToleranceMs);
    next = Earliest();
  }
  if (next != nullptr && made_up_ms_ >= kComfortOnlyMs) {
    // Only comfort noise plays now (see Concealer), so the gap may end
    // sooner or later than the sender's time line says, unheard: the next
    // packet starts at the target delay.
    if (now_ms - base - (next->media_ms - pending_ms) >= TargetMs() - kStartEarlyMs) {
      turn_ms_ = next->media_ms;
      made_up_ms_ = 0.0;
      return Play(*next);
    }
  } else if (next != nullptr && next->media_ms <= turn_ms_ + kToleranceMs) {
    return Play(*next);
  }
  // Not made up before the quickest packet could have brought it.
  if (lag < 0.0) return {};
  if (next == nullptr && made_up_ms_ >= kPauseMs) {
    state_ = State::kIdle;
    return {};
  }
  return {StepKind::kMissing, 0, {}};
}

void PlayoutBuffer::Played(double ms) {
  if (current_ == nullptr) return;
  turn_ms_ = current_->media_ms + ms;
  made_up_ms_ = 0.0;
  current_->used = false;
  current_ = nullptr;
}

void PlayoutBuffer::Missed(double ms) {
  turn_ms_ += ms;
  made_up_ms_ += ms;
}

double PlayoutBuffer::LagMs(double now_ms, double pending_ms) const {
  return now_ms - estimator_.base_transit_ms() - (turn_ms_ - pending_ms);
}

double PlayoutBuffer::TargetMs() const {
  return std::clamp(estimator_.CoveringDelayMs() + kMarginMs, kMinDelayMs, kMaxDelayMs);
}

PacketCounts PlayoutBuffer::Counts() const {
  PacketCounts counts = counts_;
  const std::uint64_t expected =
      expected_before_ + (has_line_ ? static_cast<std::uint64_t>(top_sequence_ - first_sequence_ + 1) : 0);
  counts.lost = expected > counts.received ? expected - counts.received : 0;
  return counts;
}

void PlayoutBuffer::Reset() {
  if (has_line_) expected_before_ += static_cast<std::uint64_t>(top_sequence_ - first_sequence_ + 1);
  has_line_ = false;
  state_ = State::kIdle;
  for (Slot& slot : slots_) slot.used = false;
  current_ = nullptr;
  estimator_ = JitterEstimator();
}

}  // namespace tellaro::stack
