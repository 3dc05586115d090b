/*
 * Builds the stack's datagram hooks that pass outgoing and incoming SIP and RTP through the wire
 * transforms. Each hook takes a fresh snapshot of the settings for every datagram, so a mode
 * switched on or off applies from the next packet. Apply grows the buffer to the room a transform
 * needs and runs it in place. It then shrinks the buffer again or drops the datagram, telling the
 * drop log why.
 */
#include "sip/wire_hooks.h"

#include <vector>

#include "wire/rtp_scramble.h"
#include "wire/rtp_socket_packet.h"
#include "wire/sip_wrap.h"

namespace tellaro::sip {
namespace {

using Transform = wire::WireResult (*)(const wire::WireSnapshot&, std::span<const std::uint8_t>,
                                       std::span<std::uint8_t>);

// Runs `transform` on `datagram` in place; false drops the datagram.
bool Apply(Transform transform, const wire::WireSnapshot& snapshot, std::vector<std::uint8_t>& datagram,
           std::size_t room, const WireDropLog& dropped, std::string_view what) {
  const std::size_t size = datagram.size();
  // The transform reads the first `size` bytes and may write over the whole grown buffer, so
  // output can be longer than input.
  datagram.resize(room);
  const wire::WireResult result =
      transform(snapshot, std::span(datagram.data(), size), std::span(datagram.data(), datagram.size()));
  switch (result.action) {
    case wire::WireAction::kPass:
      // A passed datagram goes back to its original length, discarding the room added above.
      datagram.resize(size);
      return true;
    case wire::WireAction::kTransformed:
      datagram.resize(result.size);
      return true;
    case wire::WireAction::kDrop:
      // A drop without a log callback is silent; either way false makes the stack discard the
      // datagram.
      if (dropped) dropped(what, result.fault);
      break;
  }
  return false;
}

bool IsMedia(const std::vector<std::uint8_t>& packet) {
  return wire::ClassifyRtpSocketPacket(packet) == wire::RtpSocketPacket::kMedia;
}

}  // namespace

stack::DatagramHooks MakeSipWireHooks(wire::WireCipherSettings& settings, WireDropLog dropped) {
  stack::DatagramHooks hooks;
  hooks.outgoing = [&settings, dropped](std::vector<std::uint8_t>& datagram) {
    const wire::WireSnapshot snapshot = settings.Snapshot();
    // The room is computed from the same snapshot the transform uses, so size and mode agree.
    return Apply(wire::WrapSip, snapshot, datagram, wire::WrappedSipSize(snapshot, datagram.size()), dropped,
                 "SIP out");
  };
  hooks.incoming = [&settings, dropped](std::vector<std::uint8_t>& datagram) {
    return Apply(wire::UnwrapSip, settings.Snapshot(), datagram, datagram.size(), dropped, "SIP in");
  };
  return hooks;
}

stack::MediaHooks MakeMediaWireHooks(wire::WireCipherSettings& settings, WireDropLog dropped) {
  stack::MediaHooks hooks;
  hooks.rtp.outgoing = [&settings, dropped](std::vector<std::uint8_t>& packet) {
    // Packets that are not media, such as RTCP and STUN, always pass untouched.
    if (!IsMedia(packet)) return true;
    // Outgoing media gets one byte more than its size as room; incoming transforms get only the
    // packet's own size.
    return Apply(wire::ScrambleRtp, settings.Snapshot(), packet, packet.size() + 1, dropped, "RTP out");
  };
  hooks.rtp.incoming = [&settings, dropped](std::vector<std::uint8_t>& packet) {
    if (!IsMedia(packet)) return true;
    return Apply(wire::UnscrambleRtp, settings.Snapshot(), packet, packet.size(), dropped, "RTP in");
  };
  return hooks;
}

}  // namespace tellaro::sip
