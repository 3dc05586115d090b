// A call from the phone's stack to a number at a service or gateway on loopback.
#pragma once

#include <cstdint>
#include <string>

#include "wire/wire_phone.h"

namespace tellaro::service::testing {

// Calls `number` at 127.0.0.1:`port` from `account`; false when the stack refuses to start the call.
inline bool Dial(wire::test::WirePhone& phone, stack::AccountId account, const std::string& number, std::uint16_t port,
                 stack::CallId& call) {
  return phone.endpoint->MakeCall(account, "sip:" + number + "@127.0.0.1:" + std::to_string(port), nullptr, &call).ok();
}

}  // namespace tellaro::service::testing
