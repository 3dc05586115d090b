// The codecs a stream may offer, each with a priority: higher is offered
// first, 0 disables. Thread-safe.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "stack/codec.h"

namespace tellaro::stack {

class CodecRegistry {
 public:
  static constexpr int kDefaultPriority = 128;

  // Adds a codec with the default priority (G.711 is there from the start).
  void Register(std::shared_ptr<const Codec> codec, int priority = kDefaultPriority);
  // Sets the priority of every codec whose id starts with `name`, ignoring
  // case. Returns the number of codecs matched (0 changes nothing).
  int SetPriority(std::string_view name, int priority);
  int Priority(std::string_view id) const;  // -1 for an unknown id

  // Enabled codecs, highest priority first (ties keep registration order).
  std::vector<std::shared_ptr<const Codec>> Enabled() const;
  // The highest PCM rate of the enabled codecs; 0 when none is enabled.
  unsigned WidestSampleRate() const;

 private:
  struct Entry {
    std::shared_ptr<const Codec> codec;
    int priority;
  };
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
};

}  // namespace tellaro::stack
