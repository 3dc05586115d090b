#include "wire_codec.h"

#include <array>
#include <cstddef>

namespace tellaro::service {
namespace {

constexpr std::uint8_t kMarker0 = 0x4B;
constexpr std::uint8_t kMarker1 = 0x53;
constexpr std::size_t kHeaderSize = 10;
constexpr std::size_t kMaxDatagram = 65507;
constexpr std::size_t kMaxScrambledRtp = 255;

// Standard RC4, a fresh key schedule per message; keys beyond 256 bytes use the first 256.
void rc4_apply(std::string_view key, std::uint8_t* data, std::size_t size) {
    if (key.empty()) {
        return;
    }
    const std::size_t key_len = key.size() > 256 ? 256 : key.size();
    std::array<std::uint8_t, 256> s{};
    for (std::size_t i = 0; i < s.size(); ++i) {
        s[i] = static_cast<std::uint8_t>(i);
    }
    std::uint8_t j = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        j = static_cast<std::uint8_t>(j + s[i] + static_cast<std::uint8_t>(key[i % key_len]));
        std::swap(s[i], s[j]);
    }
    std::uint8_t a = 0;
    std::uint8_t b = 0;
    for (std::size_t k = 0; k < size; ++k) {
        a = static_cast<std::uint8_t>(a + 1);
        b = static_cast<std::uint8_t>(b + s[a]);
        std::swap(s[a], s[b]);
        data[k] ^= s[static_cast<std::uint8_t>(s[a] + s[b])];
    }
}

std::optional<std::size_t> wrapped_header_size(std::span<const std::uint8_t> datagram) {
    if (!is_wrapped_sip(datagram) || datagram.size() < kHeaderSize) {
        return std::nullopt;
    }
    const std::size_t header = kHeaderSize + datagram[9];
    if (header > datagram.size()) {
        return std::nullopt;
    }
    return header;
}

}  // namespace

bool is_wrapped_sip(std::span<const std::uint8_t> datagram) {
    return datagram.size() >= 2 && datagram[0] == kMarker0 && datagram[1] == kMarker1;
}

std::optional<std::string> wrapped_sip_user(std::span<const std::uint8_t> datagram) {
    const auto header = wrapped_header_size(datagram);
    if (!header) {
        return std::nullopt;
    }
    return std::string(reinterpret_cast<const char*>(datagram.data()) + kHeaderSize,
                       *header - kHeaderSize);
}

std::optional<std::string> unwrap_sip(std::span<const std::uint8_t> datagram, std::string_view key) {
    const auto header = wrapped_header_size(datagram);
    if (!header) {
        return std::nullopt;
    }
    std::string text(reinterpret_cast<const char*>(datagram.data()) + *header,
                     datagram.size() - *header);
    rc4_apply(key, reinterpret_cast<std::uint8_t*>(text.data()), text.size());
    return text;
}

std::optional<std::vector<std::uint8_t>> wrap_sip(std::string_view user, std::string_view key,
                                                  std::string_view text) {
    const std::size_t body = user.size() + text.size() + 2;
    if (user.size() > 255 || kHeaderSize + user.size() + text.size() > kMaxDatagram) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> out;
    out.reserve(kHeaderSize + user.size() + text.size());
    out.insert(out.end(), {kMarker0, kMarker1, 0, 0, 0, 1, static_cast<std::uint8_t>(body >> 8),
                           static_cast<std::uint8_t>(body & 0xFF), 0,
                           static_cast<std::uint8_t>(user.size())});
    out.insert(out.end(), user.begin(), user.end());
    const std::size_t text_at = out.size();
    out.insert(out.end(), text.begin(), text.end());
    rc4_apply(key, out.data() + text_at, text.size());
    return out;
}

std::optional<std::vector<std::uint8_t>> scramble_rtp(std::span<const std::uint8_t> packet,
                                                      std::uint8_t scramble_byte) {
    if (packet.empty() || packet.size() > kMaxScrambledRtp) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> out;
    out.reserve(packet.size() + 1);
    out.push_back(0x00);
    out.push_back(static_cast<std::uint8_t>(packet.size()));
    for (std::size_t i = 1; i < packet.size(); ++i) {
        out.push_back(static_cast<std::uint8_t>(packet[i] ^ scramble_byte));
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> unscramble_rtp(std::span<const std::uint8_t> packet,
                                                        std::uint8_t scramble_byte) {
    if (packet.size() < 2 || packet[0] != 0x00) {
        return std::nullopt;
    }
    const std::size_t length = packet[1];
    if (length == 0 || length + 1 > packet.size()) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> out;
    out.reserve(length);
    out.push_back(0x80);
    for (std::size_t i = 2; i <= length; ++i) {
        out.push_back(static_cast<std::uint8_t>(packet[i] ^ scramble_byte));
    }
    return out;
}

}  // namespace tellaro::service
