/*
 * Turns a '|'-separated codec order into priorities through the caller's setter, after first
 * setting five narrow-band codecs to priority 0.
 */
#include "sip/codec_text.h"

#include <algorithm>

namespace tellaro::sip {
namespace {

constexpr std::size_t kNameChars = 15;
constexpr std::size_t kLastNameChars = 8;

}  // namespace

void ApplyCodecText(std::string_view text, const SetCodecPriority& set_priority) {
  for (std::string_view name : {"iLBC", "G723", "G729", "PCMA", "PCMU"}) set_priority(name, 0);
  unsigned k = 0;
  while (true) {
    const std::size_t bar = text.find('|');
    const bool last = bar == std::string_view::npos;
    std::string_view name = text.substr(0, last ? text.size() : bar);
    // Example: "G729|PCMA|speex_long" gives G729 255 and PCMA 254, and the last name is cut to
    // "speex_lo" with 253.
    name = name.substr(0, std::min(name.size(), last ? kLastNameChars : kNameChars));
    // An empty name still uses up a priority: in "G729||PCMU", PCMU gets 253.
    if (!name.empty()) set_priority(name, static_cast<std::uint8_t>(255 - k));
    if (last) break;
    text.remove_prefix(bar + 1);
    ++k;
  }
}

}  // namespace tellaro::sip
