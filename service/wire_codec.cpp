/*
 * Adapts the wire library's SIP wrapping and RTP scrambling to strings and byte vectors. Each call
 * builds a WireSnapshot with only the relevant mode and fields set, and gives the library an
 * output buffer sized up front. ResultOf trims that buffer to the size produced, and turns any
 * result other than kTransformed into nothing.
 */
#include "wire_codec.h"

#include "wire/rtp_scramble.h"
#include "wire/sip_wrap.h"
#include "wire/wire_cipher_settings.h"

namespace tellaro::service {
namespace {

using wire::WireAction;
using wire::WireResult;
using wire::WireSnapshot;

WireSnapshot SipSettings(std::string_view user, std::string_view key) {
  WireSnapshot settings;
  settings.sip_mode = wire::kWireModeOn;
  settings.user.Assign(user);
  settings.key.Assign(key);
  return settings;
}

WireSnapshot RtpSettings(std::string_view call_id) {
  WireSnapshot settings;
  settings.rtp_mode = wire::kWireModeOn;
  settings.call_id_text.Assign(call_id);
  return settings;
}

template <typename Bytes>
std::optional<Bytes> ResultOf(const WireResult& result, Bytes& out) {
  if (result.action != WireAction::kTransformed) {
    return std::nullopt;
  }
  // Shrinks the buffer to what was written before moving it out.
  out.resize(result.size);
  return std::move(out);
}

}  // namespace

bool IsWrappedSip(std::span<const std::uint8_t> datagram) {
  return datagram.size() >= 2 && datagram[0] == wire::kSipWrapMagic[0] && datagram[1] == wire::kSipWrapMagic[1];
}

std::optional<std::string> WrappedSipUser(std::span<const std::uint8_t> datagram) {
  if (!IsWrappedSip(datagram) || datagram.size() < wire::kSipWrapHeaderBytes) {
    return std::nullopt;
  }
  // The user length is the header's last byte. For example, a length of 5 needs 5 more bytes after
  // the header, or nothing is returned.
  const std::size_t user_size = datagram[wire::kSipWrapHeaderBytes - 1];
  if (wire::kSipWrapHeaderBytes + user_size > datagram.size()) {
    return std::nullopt;
  }
  return std::string(reinterpret_cast<const char*>(datagram.data()) + wire::kSipWrapHeaderBytes, user_size);
}

std::optional<std::string> UnwrapSip(std::span<const std::uint8_t> datagram, std::string_view key) {
  // Keys the wire field cannot hold are refused before the library is called.
  if (!IsWrappedSip(datagram) || !wire::WireField::Fits(key)) {
    return std::nullopt;
  }
  // The output is sized to the whole datagram, and the library's result size trims it.
  std::string text(datagram.size(), '\0');
  const WireResult result =
      wire::UnwrapSip(SipSettings({}, key), datagram, {reinterpret_cast<std::uint8_t*>(text.data()), text.size()});
  return ResultOf(result, text);
}

std::optional<std::vector<std::uint8_t>> WrapSip(std::string_view user, std::string_view key, std::string_view text) {
  if (!wire::WireField::Fits(user) || !wire::WireField::Fits(key)) {
    return std::nullopt;
  }
  const WireSnapshot settings = SipSettings(user, key);
  // WrappedSipSize gives the room the wrapped message needs.
  std::vector<std::uint8_t> out(wire::WrappedSipSize(settings, text.size()));
  const WireResult result =
      wire::WrapSip(settings, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, out);
  return ResultOf(result, out);
}

std::optional<std::vector<std::uint8_t>> ScrambleRtp(std::span<const std::uint8_t> packet, std::string_view call_id) {
  // The output has room for one byte more than the input packet.
  std::vector<std::uint8_t> out(packet.size() + 1);
  return ResultOf(wire::ScrambleRtp(RtpSettings(call_id), packet, out), out);
}

std::optional<std::vector<std::uint8_t>> UnscrambleRtp(std::span<const std::uint8_t> packet, std::string_view call_id) {
  std::vector<std::uint8_t> out(packet.size());
  return ResultOf(wire::UnscrambleRtp(RtpSettings(call_id), packet, out), out);
}

}  // namespace tellaro::service
