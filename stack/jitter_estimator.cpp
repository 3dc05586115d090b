/*
 * Add turns each packet into a transit and keeps the smallest transit seen in each 250 ms bucket,
 * in a ring of eight buckets. The least of those buckets that are still within two seconds becomes
 * the base. The packet's lateness over that base goes into a decaying histogram of 2 ms bins,
 * which CoveringDelayMs walks to find the 98 % point.
 */
#include "stack/jitter_estimator.h"

#include <algorithm>
#include <cmath>

namespace tellaro::stack {

namespace {

constexpr double kBucketMs = 250.0;  // eight of them: two seconds
constexpr double kBinMs = 2.0;
constexpr float kForget = 0.985f;
constexpr float kCovered = 0.98f;

}  // namespace

JitterEstimator::JitterEstimator() = default;

void JitterEstimator::UpdateBase(std::int64_t now_id) {
  has_base_ = false;
  for (const Bucket& bucket : buckets_) {
    // A bucket eight or more ids behind the current one is from an older pass around the ring and
    // is skipped. For example, with the current id at 20, a bucket with id 12 is out and one with
    // id 13 counts.
    if (!bucket.used || bucket.id + static_cast<std::int64_t>(kBuckets) <= now_id) continue;
    base_ = has_base_ ? std::min(base_, bucket.min) : bucket.min;
    has_base_ = true;
  }
}

double JitterEstimator::Add(double media_ms, double arrival_ms) {
  const double transit = arrival_ms - media_ms;
  const auto id = static_cast<std::int64_t>(std::floor(arrival_ms / kBucketMs));
  // The double modulo keeps the index within 0..7 for negative ids. For example, id -3 maps to
  // slot 5.
  Bucket& bucket = buckets_[static_cast<std::size_t>(((id % kBuckets) + kBuckets) % kBuckets)];
  // A slot still holding an older bucket is taken over, and its minimum restarts at this transit.
  if (!bucket.used || bucket.id != id) {
    bucket = {id, transit, true};
  } else {
    bucket.min = std::min(bucket.min, transit);
  }
  UpdateBase(id);
  const double lateness = std::max(0.0, transit - base_);

  for (float& bin : histogram_) bin *= kForget;
  // Lateness beyond the last bin is clamped into it. With 300 bins of 2 ms, anything from 598 ms
  // upward lands in bin 299.
  const auto bin = std::min(static_cast<std::size_t>(lateness / kBinMs), kBins - 1);
  histogram_[bin] += 1.0f - kForget;
  // mass_ is the histogram's total, decayed the same way as the bins, so it rises toward 1.
  mass_ = mass_ * kForget + (1.0f - kForget);

  // Uses the 1/16 gain of RFC 3550's interarrival jitter.
  if (has_last_) rfc_jitter_ += (std::abs(transit - last_transit_) - rfc_jitter_) / 16.0;
  last_transit_ = transit;
  has_last_ = true;
  return lateness;
}

void JitterEstimator::Rebase() {
  buckets_ = {};
  has_base_ = false;
  base_ = 0.0;
  has_last_ = false;
}

double JitterEstimator::CoveringDelayMs() const {
  if (mass_ <= 0.0f) return 0.0;
  const float wanted = mass_ * kCovered;
  float sum = 0.0f;
  for (std::size_t i = 0; i < kBins; ++i) {
    sum += histogram_[i];
    // Returns the upper edge of the bin that reaches the wanted share. For example, reaching 98 %
    // in bin 4 gives 10 ms.
    if (sum >= wanted) return static_cast<double>(i + 1) * kBinMs;
  }
  return static_cast<double>(kBins) * kBinMs;
}

}  // namespace tellaro::stack
