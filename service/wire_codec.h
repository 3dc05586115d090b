// The service side of the wire format, on top of the wire transforms: the service keeps one key
// per account and one scrambling Call-ID per call, where the phone keeps one of each.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tellaro::service {

// True when the datagram starts with the wrapped-SIP marker.
bool IsWrappedSip(std::span<const std::uint8_t> datagram);

// The user name a wrapped datagram carries, or nothing when its header is cut short.
std::optional<std::string> WrappedSipUser(std::span<const std::uint8_t> datagram);

// Deciphered SIP text of a wrapped datagram; nothing when it cannot be unwrapped.
std::optional<std::string> UnwrapSip(std::span<const std::uint8_t> datagram, std::string_view key);

// A wrapped datagram carrying `text` enciphered under `key`; nothing when it cannot be wrapped.
std::optional<std::vector<std::uint8_t>> WrapSip(std::string_view user, std::string_view key, std::string_view text);

// Scrambled form of an RTP packet under the first byte of `call_id`; nothing for packets the
// length byte cannot state.
std::optional<std::vector<std::uint8_t>> ScrambleRtp(std::span<const std::uint8_t> packet, std::string_view call_id);

// The RTP packet a scrambled packet carries; nothing when it is not a scrambled packet or its
// length byte claims more than it holds.
std::optional<std::vector<std::uint8_t>> UnscrambleRtp(std::span<const std::uint8_t> packet, std::string_view call_id);

}  // namespace tellaro::service
