#include "wire_codec.h"

#include "sip/wire/rtp_scramble.h"
#include "sip/wire/sip_wrap.h"
#include "sip/wire/wire_cipher_settings.h"

namespace tellaro::service {
namespace {

using wire::WireAction;
using wire::WireResult;
using wire::WireSnapshot;

WireSnapshot sip_settings(std::string_view user, std::string_view key) {
  WireSnapshot settings;
  settings.sip_mode = wire::kWireModeOn;
  settings.user.Assign(user);
  settings.key.Assign(key);
  return settings;
}

WireSnapshot rtp_settings(std::string_view call_id) {
  WireSnapshot settings;
  settings.rtp_mode = wire::kWireModeOn;
  settings.call_id_text.Assign(call_id);
  return settings;
}

template <typename Bytes>
std::optional<Bytes> result_of(const WireResult& result, Bytes& out) {
  if (result.action != WireAction::kTransformed) {
    return std::nullopt;
  }
  out.resize(result.size);
  return std::move(out);
}

}  // namespace

bool is_wrapped_sip(std::span<const std::uint8_t> datagram) {
  return datagram.size() >= 2 && datagram[0] == wire::kSipWrapMagic[0] && datagram[1] == wire::kSipWrapMagic[1];
}

std::optional<std::string> wrapped_sip_user(std::span<const std::uint8_t> datagram) {
  if (!is_wrapped_sip(datagram) || datagram.size() < wire::kSipWrapHeaderBytes) {
    return std::nullopt;
  }
  const std::size_t user_size = datagram[wire::kSipWrapHeaderBytes - 1];
  if (wire::kSipWrapHeaderBytes + user_size > datagram.size()) {
    return std::nullopt;
  }
  return std::string(reinterpret_cast<const char*>(datagram.data()) + wire::kSipWrapHeaderBytes, user_size);
}

std::optional<std::string> unwrap_sip(std::span<const std::uint8_t> datagram, std::string_view key) {
  if (!is_wrapped_sip(datagram) || !wire::WireField::Fits(key)) {
    return std::nullopt;
  }
  std::string text(datagram.size(), '\0');
  const WireResult result =
      wire::UnwrapSip(sip_settings({}, key), datagram, {reinterpret_cast<std::uint8_t*>(text.data()), text.size()});
  return result_of(result, text);
}

std::optional<std::vector<std::uint8_t>> wrap_sip(std::string_view user, std::string_view key, std::string_view text) {
  if (!wire::WireField::Fits(user) || !wire::WireField::Fits(key)) {
    return std::nullopt;
  }
  const WireSnapshot settings = sip_settings(user, key);
  std::vector<std::uint8_t> out(wire::WrappedSipSize(settings, text.size()));
  const WireResult result =
      wire::WrapSip(settings, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, out);
  return result_of(result, out);
}

std::optional<std::vector<std::uint8_t>> scramble_rtp(std::span<const std::uint8_t> packet, std::string_view call_id) {
  std::vector<std::uint8_t> out(packet.size() + 1);
  return result_of(wire::ScrambleRtp(rtp_settings(call_id), packet, out), out);
}

std::optional<std::vector<std::uint8_t>> unscramble_rtp(std::span<const std::uint8_t> packet,
                                                        std::string_view call_id) {
  std::vector<std::uint8_t> out(packet.size());
  return result_of(wire::UnscrambleRtp(rtp_settings(call_id), packet, out), out);
}

}  // namespace tellaro::service
