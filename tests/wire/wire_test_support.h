/*
 * Helpers for the reference tests: Bytes copies text into bytes, and SnapshotOf runs the given
 * modes, credentials and Call-ID through a new WireCipherSettings.
 */
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "wire/wire_cipher_settings.h"

namespace tellaro::wire::reference {

inline std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

inline WireSnapshot SnapshotOf(std::uint8_t sip_mode, std::uint8_t rtp_mode, std::string_view user,
                               std::string_view key, std::string_view call_id) {
  WireCipherSettings settings;
  // The SetAccount result is dropped, so a refused name or key leaves both fields empty in the
  // snapshot.
  settings.SetAccount(sip_mode, rtp_mode, user, key);
  settings.SetCallId(call_id);
  return settings.Snapshot();
}

}  // namespace tellaro::wire::reference
