// How late a stream's packets arrive. A packet's transit (its arrival time
// minus its media time; no clock shared with the sender is needed) is
// compared with the quickest transit of the last two seconds, which follows
// a sender clock drifting against ours. That lateness goes into a histogram
// which forgets with a time constant of about 65 packets; its 98th percentile
// is the delay that would have let nearly every recent packet play in time.
// Also keeps the interarrival jitter of RFC 3550 for reports.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tellaro::stack {

class JitterEstimator {
 public:
  JitterEstimator();

  // Takes a packet of media time `media_ms` arriving at `arrival_ms` into
  // account; returns how late it is against the quickest recent one.
  double Add(double media_ms, double arrival_ms);
  // Forgets the transits (the lateness seen stays): the sender's time line
  // started afresh.
  void Rebase();

  // The quickest recent transit (ms); 0 before the first packet.
  double base_transit_ms() const { return base_; }
  // The lateness that 98 % of recent packets stayed within (ms).
  double CoveringDelayMs() const;
  double interarrival_jitter_ms() const { return rfc_jitter_; }

 private:
  static constexpr std::size_t kBuckets = 8;
  static constexpr std::size_t kBins = 300;

  struct Bucket {
    std::int64_t id = 0;
    double min = 0.0;
    bool used = false;
  };
  void UpdateBase(std::int64_t now_id);

  std::array<Bucket, kBuckets> buckets_;
  double base_ = 0.0;
  bool has_base_ = false;
  std::array<float, kBins> histogram_{};
  float mass_ = 0.0f;
  double rfc_jitter_ = 0.0;
  double last_transit_ = 0.0;
  bool has_last_ = false;
};

}  // namespace tellaro::stack
