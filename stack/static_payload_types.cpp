#include "stack/static_payload_types.h"

#include <array>

namespace tellaro::stack {

namespace {

// Indexed by payload type; empty names are reserved or unassigned numbers.
constexpr std::array<StaticPayloadType, 19> kStatic = {{
    {"PCMU", 8000},   // 0
    {nullptr, 0},     // 1 reserved
    {nullptr, 0},     // 2 reserved
    {"GSM", 8000},    // 3
    {"G723", 8000},   // 4
    {"DVI4", 8000},   // 5
    {"DVI4", 16000},  // 6
    {"LPC", 8000},    // 7
    {"PCMA", 8000},   // 8
    {"G722", 8000},   // 9: the RTP clock stays at 8000 although G.722 samples at 16 kHz
    {"L16", 44100},   // 10 (two channels)
    {"L16", 44100},   // 11
    {"QCELP", 8000},  // 12
    {"CN", 8000},     // 13
    {"MPA", 90000},   // 14
    {"G728", 8000},   // 15
    {"DVI4", 11025},  // 16
    {"DVI4", 22050},  // 17
    {"G729", 8000},   // 18
}};

}  // namespace

const StaticPayloadType* FindStaticPayloadType(int pt) {
  if (pt < 0 || pt >= static_cast<int>(kStatic.size()) || !kStatic[static_cast<std::size_t>(pt)].encoding)
    return nullptr;
  return &kStatic[static_cast<std::size_t>(pt)];
}

}  // namespace tellaro::stack
