#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tellaro::wire {

// Longest key the RC4 key schedule uses; longer keys are cut to this many bytes.
inline constexpr std::size_t kRc4MaxKeyBytes = 256;

// Runs a fresh RC4 key schedule over `key` and XORs the keystream onto `data`
// in place (enciphering and deciphering are the same operation).
// Returns false, leaving `data` untouched, when the key is empty: RC4 has no
// key schedule for a zero-length key.
bool Rc4Apply(std::span<const std::uint8_t> key, std::span<std::uint8_t> data);

}  // namespace tellaro::wire
