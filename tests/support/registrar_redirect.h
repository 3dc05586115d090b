// Lets a phone in one lab host reach the service in another although the
// phone's registrar is built in as a loopback address: the phone's host
// sends what goes to that address and port to the service instead. Answers,
// and the service's own requests from the same port, come back rewritten, so
// the phone sees them all from the registrar's built-in address.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/network_host.h"

namespace tellaro::testing {

// In `host`, UDP sent to `local_address`:`local_port` goes to `to_address`:`to_port`.
::testing::AssertionResult RedirectUdp(NetworkHost& host, const std::string& local_address, std::uint16_t local_port,
                                       const std::string& to_address, std::uint16_t to_port);

// The same for the build's registrar address and port.
::testing::AssertionResult RedirectRegistrar(NetworkHost& host, const std::string& to_address, std::uint16_t to_port);

}  // namespace tellaro::testing
