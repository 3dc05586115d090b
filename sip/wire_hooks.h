#pragma once

#include <functional>
#include <string_view>

#include "wire/wire_cipher_settings.h"
#include "wire/wire_result.h"
#include "stack/datagram_hooks.h"

namespace tellaro::sip {

// Told of every datagram the wire format refuses: what it was ("SIP out",
// "RTP in", ...) and why. Called on the stack's thread.
using WireDropLog = std::function<void(std::string_view what, wire::WireFault why)>;

// The service's wire format at the stack's sockets: SIP wrapped and
// enciphered, RTP scrambled (RTCP and STUN untouched), each while its mode
// in `settings` is on. `settings` must outlive the hooks.
stack::DatagramHooks MakeSipWireHooks(wire::WireCipherSettings& settings, WireDropLog dropped = {});
stack::MediaHooks MakeMediaWireHooks(wire::WireCipherSettings& settings, WireDropLog dropped = {});

}  // namespace tellaro::sip
