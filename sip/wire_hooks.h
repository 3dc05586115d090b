#pragma once

#include "sip/wire/wire_cipher_settings.h"
#include "stack/datagram_hooks.h"

namespace tellaro::sip {

// The service's wire format at the stack's sockets: SIP wrapped and
// enciphered, RTP scrambled (RTCP and STUN untouched), each while its mode
// in `settings` is on. `settings` must outlive the hooks.
stack::DatagramHooks MakeSipWireHooks(wire::WireCipherSettings& settings);
stack::MediaHooks MakeMediaWireHooks(wire::WireCipherSettings& settings);

}  // namespace tellaro::sip
