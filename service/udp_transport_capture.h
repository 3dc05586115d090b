// Adds a SIP UDP transport and hands back the socket libre opens for it.
//
// libre creates the transport's socket inside sip_transp_add and offers no accessor for it, yet
// the wire format needs a helper on that socket. The executable is linked with
// -Wl,--wrap=udp_listen so the socket can be caught while the transport is being added.
#pragma once

#include <re.h>

namespace tellaro::service {

// Returns 0 and sets `socket`, or an errno value. A transport whose socket could not be caught
// is reported as ENOTSUP, since every datagram must pass the wire-format helper.
int AddUdpTransport(struct sip* sip, const struct sa& local, struct udp_sock*& socket);

}  // namespace tellaro::service
