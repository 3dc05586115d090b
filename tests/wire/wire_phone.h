// A stack endpoint on loopback that speaks the service's wire format, with
// its own wire settings as the engine would set them for one account.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "sip/wire_hooks.h"
#include "stack/stack_harness.h"
#include "wire/wire_cipher_settings.h"

namespace tellaro::wire::test {

class WirePhone {
 public:
  WirePhone(std::string_view user, std::string_view password) {
    settings.SetAccount(kWireModeOn, kWireModeOn, user, password);
    endpoint.on_dialog = [this](const std::string& call_id) { settings.SetCallId(call_id); };
    endpoint->SetSipHooks(sip::MakeSipWireHooks(settings));
    endpoint->SetMediaHooks(sip::MakeMediaWireHooks(settings));
  }

  // An account that registers at 127.0.0.1:`registrar_port`.
  stack::AccountId AddAccount(const std::string& user, const std::string& password, std::uint16_t registrar_port) {
    const std::string registrar = "127.0.0.1:" + std::to_string(registrar_port);
    stack::AccountId id = stack::kInvalidId;
    EXPECT_TRUE(
        endpoint->AddAccount({"sip:" + user + "@" + registrar, "sip:" + registrar, 100, user, password}, &id).ok());
    return id;
  }

  WireCipherSettings settings;
  stack::test::TestEndpoint endpoint;
};

}  // namespace tellaro::wire::test
