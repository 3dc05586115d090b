#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

namespace tellaro::sip {

// Every codec name the settings may use, in the order they are reset.
inline constexpr std::array<std::string_view, 13> kKnownCodecNames = {
    "speex", "GSM", "G7221", "G728", "G726-32", "G722", "G721", "iLBC", "G723", "G729", "PCMA", "PCMU", "red"};

using SetCodecPriority = std::function<void(std::string_view name, std::uint8_t priority)>;

// Applies a codec order such as "G729|PCMA|PCMU": the k-th name gets priority
// 255 - k, after the common narrow-band codecs were switched off. Empty names
// still take their place in the count. A name keeps at most 15 characters and
// the last one at most 8, as stored orders have always been read.
void ApplyCodecText(std::string_view text, const SetCodecPriority& set_priority);

}  // namespace tellaro::sip
