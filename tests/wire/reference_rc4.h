#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace tellaro::wire::reference {

// RC4 written out plainly from its definition, independent of the library
// the wire code uses, to check the wire output against.
inline std::vector<std::uint8_t> ReferenceRc4(std::span<const std::uint8_t> key, std::vector<std::uint8_t> data) {
  std::uint8_t state[256];
  for (int i = 0; i < 256; ++i) {
    state[i] = static_cast<std::uint8_t>(i);
  }
  const std::size_t key_size = key.size() > 256 ? 256 : key.size();
  std::uint8_t j = 0;
  for (std::size_t i = 0; i < 256; ++i) {
    j = static_cast<std::uint8_t>(j + state[i] + key[i % key_size]);
    std::swap(state[i], state[j]);
  }
  std::uint8_t i = 0;
  j = 0;
  for (std::uint8_t& byte : data) {
    i = static_cast<std::uint8_t>(i + 1);
    j = static_cast<std::uint8_t>(j + state[i]);
    std::swap(state[i], state[j]);
    byte ^= state[static_cast<std::uint8_t>(state[i] + state[j])];
  }
  return data;
}

}  // namespace tellaro::wire::reference
