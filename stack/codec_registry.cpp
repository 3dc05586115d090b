/*
 * Holds codecs with their priorities in one list behind one mutex. Each method takes the lock for
 * its whole run, except Enabled, which copies the list under the lock and then sorts and filters
 * the copy outside it.
 */
#include "stack/codec_registry.h"

#include <algorithm>
#include <strings.h>

namespace tellaro::stack {

namespace {

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  // The length check comes first, so strncasecmp never reads past the end of `text`.
  return prefix.size() <= text.size() && strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

}  // namespace

void CodecRegistry::Register(std::shared_ptr<const Codec> codec, int priority) {
  std::lock_guard lock(mutex_);
  entries_.push_back({std::move(codec), priority});
}

int CodecRegistry::SetPriority(std::string_view name, int priority) {
  // An empty name would be a prefix of every id and would change every codec, so it is refused.
  if (name.empty()) return 0;
  std::lock_guard lock(mutex_);
  int matched = 0;
  for (auto& entry : entries_) {
    // For example, "pcm" matches both "PCMU/8000/1" and "PCMA/8000/1", so 2 is returned.
    if (StartsWithIgnoringCase(entry.codec->Info().Id(), name)) {
      entry.priority = priority;
      ++matched;
    }
  }
  return matched;
}

int CodecRegistry::Priority(std::string_view id) const {
  std::lock_guard lock(mutex_);
  for (const auto& entry : entries_)
    if (entry.codec->Info().Id() == id) return entry.priority;
  return -1;
}

std::vector<std::shared_ptr<const Codec>> CodecRegistry::Enabled() const {
  std::vector<Entry> sorted;
  {
    std::lock_guard lock(mutex_);
    sorted = entries_;
  }
  // The stable sort keeps registration order among equal priorities.
  std::stable_sort(sorted.begin(), sorted.end(), [](const Entry& a, const Entry& b) { return a.priority > b.priority; });
  std::vector<std::shared_ptr<const Codec>> codecs;
  // Entries with priority 0 or below are left out.
  for (auto& entry : sorted)
    if (entry.priority > 0) codecs.push_back(std::move(entry.codec));
  return codecs;
}

unsigned CodecRegistry::WidestSampleRate() const {
  std::lock_guard lock(mutex_);
  unsigned widest = 0;
  for (const auto& entry : entries_)
    if (entry.priority > 0) widest = std::max(widest, entry.codec->Info().sample_rate);
  return widest;
}

}  // namespace tellaro::stack
