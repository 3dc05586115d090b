// Feeds arbitrary packets to the RTP unscrambler, into a buffer of varying
// room and in place; packets that unscramble must scramble back to what the
// length byte stated.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "wire/rtp_scramble.h"

namespace {

// The snapshot is built on the first call only and shared by every later input, so each packet
// meets the same account and call id.
const tellaro::wire::WireSnapshot& Settings() {
  static const tellaro::wire::WireSnapshot snapshot = [] {
    tellaro::wire::WireCipherSettings settings;
    settings.SetAccount(tellaro::wire::kWireModeOn, tellaro::wire::kWireModeOn, "1001", "s3cret");
    settings.SetCallId("a84b4c76e66710@127.0.0.1");
    return settings.Snapshot();
  }();
  return snapshot;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  // The first byte sets the output room, 0 to 255 bytes, apart from the packet length; for input
  // {4, a, b, c, d, e, f} the room is 4 for a 6-byte packet.
  const std::size_t room = data[0];
  const std::span<const std::uint8_t> packet(data + 1, size - 1);
  const auto& settings = Settings();

  std::vector<std::uint8_t> out(room);
  const auto separate = tellaro::wire::UnscrambleRtp(settings, packet, out);
  // A transformation must never report more bytes than the buffer it wrote into.
  if (separate.action == tellaro::wire::WireAction::kTransformed && separate.size > out.size()) {
    __builtin_trap();
  }

  std::vector<std::uint8_t> in_place(packet.begin(), packet.end());
  // Input and output alias here; only a packet that transforms in place goes on to the round-trip
  // check.
  const auto same = tellaro::wire::UnscrambleRtp(settings, in_place, in_place);
  if (same.action != tellaro::wire::WireAction::kTransformed) {
    return 0;
  }
  // Scrambling is expected to add one byte back, so `again` holds same.size + 1 bytes, and all of
  // them must equal the start of the original packet.
  std::vector<std::uint8_t> again(same.size + 1);
  const auto back = tellaro::wire::ScrambleRtp(settings, std::span(in_place).first(same.size), again);
  if (back.action != tellaro::wire::WireAction::kTransformed ||
      !std::equal(again.begin(), again.end(), packet.begin())) {
    __builtin_trap();
  }
  return 0;
}
