#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "wire/wire_cipher_settings.h"
#include "wire/wire_result.h"

namespace tellaro::wire {

// A wrapped SIP datagram: "KS", 0x0000, 0x0001, a 16-bit length (network
// order) counting from offset 8, a zero byte, the user-name length n, the
// user name, then the RC4-enciphered SIP text.
inline constexpr std::uint8_t kSipWrapMagic[2] = {0x4B, 0x53};
inline constexpr std::size_t kSipWrapHeaderBytes = 10;

// Size of the wrapped datagram for a SIP text of `text_size` bytes.
std::size_t WrappedSipSize(const WireSnapshot& settings, std::size_t text_size);

// Outgoing SIP. With signalling mode off: kPass. Otherwise writes the wrapped
// datagram into `out` and returns kTransformed with its size, or kDrop when
// there is no key, the text is empty, the length field cannot state it, or
// `out` is too small. `out` may overlap `text` in any way (the text can be
// wrapped inside its own buffer); nothing is written past `out`.
WireResult WrapSip(const WireSnapshot& settings, std::span<const std::uint8_t> text, std::span<std::uint8_t> out);

// Incoming SIP. kPass when signalling mode is off or the datagram does not
// start with "KS" (plain SIP is still understood). Otherwise writes the
// deciphered SIP text into `out` and returns kTransformed with its size, or
// kDrop when the datagram ends inside its header or user name, carries no
// text, there is no key, or `out` is too small. Bytes 2 to 8 and the user
// name are not checked. `out` may overlap `datagram` in any way.
WireResult UnwrapSip(const WireSnapshot& settings, std::span<const std::uint8_t> datagram, std::span<std::uint8_t> out);

}  // namespace tellaro::wire
