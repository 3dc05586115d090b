#include "gateway.h"

#include <cctype>
#include <cstring>
#include <functional>
#include <span>

#include "log.h"
#include "session_description.h"
#include "sip/wire/rtp_socket_packet.h"
#include "sip_text.h"
#include "sip_wire_helper.h"
#include "udp_port_pair.h"
#include "wire_codec.h"

namespace tellaro::service {
namespace {

constexpr std::size_t kMaxLegs = 256;
constexpr std::size_t kMaxRelays = 256;

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string_view text_of(struct mbuf* mb) { return {reinterpret_cast<const char*>(mbuf_buf(mb)), mbuf_get_left(mb)}; }

int send_bytes(struct udp_sock* socket, const struct sa& dst, std::span<const std::uint8_t> bytes) {
  struct mbuf* mb = mbuf_alloc(bytes.size());
  if (mb == nullptr) {
    return ENOMEM;
  }
  mbuf_write_mem(mb, bytes.data(), bytes.size());
  mb->pos = 0;
  const int err = udp_send(socket, &dst, mb);
  mem_deref(mb);
  return err;
}

void log_message(const char* direction, const struct sa& peer, const char* form, std::string_view text) {
  std::string entry = std::string(direction) + ' ' + address_text(peer) + " (" + form + ")\n";
  entry.append(text);
  while (!entry.empty() && (entry.back() == '\n' || entry.back() == '\r')) {
    entry.pop_back();
  }
  log_line(entry);
}

}  // namespace

// A phone as seen from the peer: one peer-side socket per phone address, so that the peer's
// answers and requests find their way back to the right phone.
struct Gateway::PhoneLeg {
  Gateway* owner = nullptr;
  struct sa phone {};
  struct udp_sock* phone_socket = nullptr;  // the gateway socket the phone talks to
  struct udp_sock* peer_socket = nullptr;
  std::string user;         // empty while the phone speaks plain SIP
  std::string contact_uri;  // the phone's own Contact of its last REGISTER

  ~PhoneLeg() { mem_deref(peer_socket); }
};

// Where one side of a call wants its RTP and RTCP.
struct MediaTarget {
  struct sa rtp {};
  struct sa rtcp {};
  bool known = false;
};

// The media of one call: the phone sends scrambled RTP to the phone-side pair, the peer plain
// RTP to the peer-side pair; each is turned into the other's form and sent on from the opposite
// pair. RTCP, which the wire format leaves alone, is passed on unchanged.
struct Gateway::MediaRelay {
  std::string call_id;
  UdpPortPair phone_side;
  UdpPortPair peer_side;
  MediaTarget phone;
  MediaTarget peer;
  std::uint64_t dropped = 0;
};

namespace {

void learn_target(MediaTarget& target, const struct sa& address, std::uint16_t port, std::uint16_t rtcp_port) {
  target.rtp = address;
  sa_set_port(&target.rtp, port);
  target.rtcp = address;
  sa_set_port(&target.rtcp, rtcp_port != 0 ? rtcp_port : static_cast<std::uint16_t>(port + 1));
  target.known = port != 0;
}

// Branches of the Via entries the gateway adds start with this (after the magic cookie).
constexpr std::string_view kOwnBranch = "z9hG4bKtgw";

// The local address of `socket` as "host:port".
std::string face_of(struct udp_sock* socket) {
  struct sa local {};
  udp_local_get(socket, &local);
  return address_text(local);
}

// A branch for the gateway's Via that follows the sender's, so that retransmissions and a
// CANCEL map onto the same transaction on the far side as they did on the near side.
std::string own_branch(const SipTextParts& parts) {
  std::string_view incoming = sip_via_branch(sip_top_via(parts));
  if (incoming.starts_with("z9hG4bK")) {
    incoming.remove_prefix(7);
  }
  std::string branch(kOwnBranch);
  if (incoming.empty()) {
    const std::string_view cseq = sip_header(parts, "CSeq", "");
    const std::string key =
        std::string(sip_header(parts, "Call-ID", "i")) + ' ' + std::string(cseq.substr(0, cseq.find(' ')));
    return branch + std::to_string(std::hash<std::string>{}(key));
  }
  for (const char c : incoming) {
    if (std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '.' || c == '_') {
      branch += c;
    }
  }
  return branch;
}

constexpr int kDefaultMaxForwards = 70;

bool is_request(const SipTextParts& parts) { return !parts.start_line.starts_with("SIP/"); }

std::string_view method_of(const SipTextParts& parts) {
  if (is_request(parts)) {
    return parts.start_line.substr(0, parts.start_line.find(' '));
  }
  const std::string_view cseq = sip_header(parts, "CSeq", "");
  const std::size_t space = cseq.find(' ');
  return space == std::string_view::npos ? std::string_view{} : cseq.substr(space + 1);
}

// The URI that stands for the phone behind `face`: the phone's user part at the gateway.
std::string gateway_contact(std::string_view phone_uri, const std::string& face) {
  const std::size_t at = phone_uri.find('@');
  const std::size_t colon = phone_uri.find(':');
  std::string user;
  if (at != std::string_view::npos && colon != std::string_view::npos && colon < at) {
    user = std::string(phone_uri.substr(colon + 1, at - colon - 1)) + "@";
  }
  return "sip:" + user + face;
}

bool is_media(struct mbuf* mb) {
  return wire::ClassifyRtpSocketPacket({mbuf_buf(mb), mbuf_get_left(mb)}) == wire::RtpSocketPacket::kMedia;
}

}  // namespace

Gateway::Gateway(AccountStore& accounts, std::string bind_address, const struct sa& peer)
    : accounts_(accounts), bind_address_(std::move(bind_address)), peer_(peer) {}

Gateway::~Gateway() {
  relays_.clear();
  legs_.clear();
  for (const auto& phone_socket : phone_sockets_) {
    mem_deref(phone_socket->socket);
  }
}

bool Gateway::start(const std::vector<std::uint16_t>& ports) {
  for (const std::uint16_t port : ports) {
    struct sa local {};
    auto phone_socket = std::make_unique<PhoneSocket>();
    phone_socket->owner = this;
    int err = sa_set_str(&local, bind_address_.c_str(), port);
    if (err == 0) {
      err = udp_listen(&phone_socket->socket, &local, &Gateway::on_phone_datagram, phone_socket.get());
    }
    if (err == 0) {
      err = udp_local_get(phone_socket->socket, &local);
      phone_sockets_.push_back(std::move(phone_socket));
    }
    if (err != 0) {
      logf("gateway cannot listen on %s port %u: %s", bind_address_.c_str(), port, std::strerror(err));
      return false;
    }
    local_addresses_.push_back(local);
  }
  logf("gateway relays to the plain SIP peer %s", address_text(peer_).c_str());
  return true;
}

Gateway::PhoneLeg* Gateway::leg_for(const struct sa& phone, struct udp_sock* phone_socket) {
  const std::string key = address_text(phone);
  if (const auto found = legs_.find(key); found != legs_.end()) {
    return found->second.get();
  }
  if (legs_.size() >= kMaxLegs) {
    legs_.erase(legs_.begin());
  }
  auto leg = std::make_unique<PhoneLeg>();
  leg->owner = this;
  leg->phone = phone;
  leg->phone_socket = phone_socket;
  struct sa local {};
  if (sa_set_str(&local, bind_address_.c_str(), 0) != 0 ||
      udp_listen(&leg->peer_socket, &local, &Gateway::on_peer_datagram, leg.get()) != 0) {
    logf("gateway cannot open a socket towards the peer for %s", key.c_str());
    return nullptr;
  }
  return legs_.emplace(key, std::move(leg)).first->second.get();
}

Gateway::MediaRelay* Gateway::relay_for(const std::string& call_id) {
  if (const auto found = relays_.find(call_id); found != relays_.end()) {
    return found->second.get();
  }
  if (relays_.size() >= kMaxRelays) {
    relays_.erase(relays_.begin());
  }
  auto relay = std::make_unique<MediaRelay>();
  relay->call_id = call_id;
  struct sa local {};
  if (sa_set_str(&local, bind_address_.c_str(), 0) != 0 ||
      relay->phone_side.open(local, &Gateway::on_relay_phone_side, &Gateway::on_relay_phone_rtcp, relay.get()) != 0 ||
      relay->peer_side.open(local, &Gateway::on_relay_peer_side, &Gateway::on_relay_peer_rtcp, relay.get()) != 0) {
    logf("gateway cannot open media relay sockets for call %s", printable(call_id).c_str());
    return nullptr;
  }
  return relays_.emplace(call_id, std::move(relay)).first->second.get();
}

std::optional<std::string> Gateway::route_media(std::string_view text, bool towards_peer) {
  const auto parts = split_sip_text(text);
  if (!parts) {
    return std::nullopt;
  }
  const std::string call_id(sip_header(*parts, "Call-ID", "i"));
  const std::string_view method = parts->start_line.substr(0, parts->start_line.find(' '));
  if (method == "BYE") {
    relays_.erase(call_id);
  }
  const std::string_view content_type = sip_header(*parts, "Content-Type", "c");
  if (parts->body.empty() || content_type.find("application/sdp") == std::string_view::npos || call_id.empty()) {
    return std::string(text);
  }
  const auto audio = parse_audio(parts->body);
  // A stream refused with port 0 stays refused: there is nothing to relay.
  if (!audio || audio->port == 0) {
    return std::string(text);
  }
  MediaRelay* relay = relay_for(call_id);
  if (relay == nullptr) {
    return std::string(text);
  }
  struct sa media {};
  if (sa_set_str(&media, audio->address.c_str(), 0) == 0) {
    learn_target(towards_peer ? relay->phone : relay->peer, media, audio->port, audio->rtcp_port);
  }
  const auto body =
      readdress_audio(parts->body, bind_address_, (towards_peer ? relay->peer_side : relay->phone_side).port());
  if (!body) {
    return std::string(text);
  }
  return replace_sip_body(*parts, *body);
}

std::optional<std::string> Gateway::from_phone(const struct sa& phone, struct udp_sock* phone_socket,
                                               std::string_view datagram) {
  std::string user;
  std::string text;
  if (is_wrapped_sip(bytes_of(datagram))) {
    const auto header_user = wrapped_sip_user(bytes_of(datagram));
    const Account* account = header_user ? accounts_.find(*header_user) : nullptr;
    if (account == nullptr) {
      logf("gateway dropped a wrapped datagram from %s: unknown or cut-short user", address_text(phone).c_str());
      return std::nullopt;
    }
    const auto plain = unwrap_sip(bytes_of(datagram), account->password);
    if (!plain || !split_sip_text(*plain)) {
      logf("gateway dropped a wrapped datagram from %s: not SIP under the key of '%s'", address_text(phone).c_str(),
           account->name.c_str());
      return std::nullopt;
    }
    user = account->name;
    text = *plain;
  } else {
    text = std::string(datagram);
  }
  if (text.find_first_not_of("\r\n") == std::string::npos) {
    return std::nullopt;
  }
  log_message("phone", phone, user.empty() ? "plain" : ("wrapped for " + user).c_str(), text);
  PhoneLeg* leg = leg_for(phone, phone_socket);
  if (leg == nullptr) {
    return std::nullopt;
  }
  leg->user = user;
  std::string refusal;
  const auto counted = count_hop(text, refusal);
  if (!counted) {
    send_to_phone(*leg, refusal);
    return std::nullopt;
  }
  const auto routed = route_media(register_through_gateway(*counted, *leg), true);
  if (!routed) {
    return std::nullopt;
  }
  return route_signalling(*routed, *leg, true);
}

std::optional<std::string> Gateway::count_hop(const std::string& text, std::string& refusal) {
  const auto parts = split_sip_text(text);
  if (!parts || !is_request(*parts)) {
    return text;
  }
  const std::string_view value = sip_header(*parts, "Max-Forwards", "");
  int hops = kDefaultMaxForwards;
  if (!value.empty()) {
    hops = 0;
    for (const char c : value) {
      if (c < '0' || c > '9' || hops > 255) {
        hops = -1;
        break;
      }
      hops = hops * 10 + (c - '0');
    }
    if (hops < 0) {
      refusal = sip_answer_to(*parts, 400, "Bad Max-Forwards");
      return std::nullopt;
    }
    // RFC 3261 16.3: OPTIONS at zero would be answered by the proxy itself; the gateway
    // has no capabilities of its own to tell, so every method meets the same end.
    if (hops == 0) {
      refusal = sip_answer_to(*parts, 483, "Too Many Hops");
      return std::nullopt;
    }
    --hops;
  }
  return set_sip_header(*parts, "Max-Forwards", "", std::to_string(hops));
}

std::string Gateway::register_through_gateway(const std::string& text, PhoneLeg& leg) {
  const auto parts = split_sip_text(text);
  if (!parts || !is_request(*parts) || method_of(*parts) != "REGISTER") {
    return text;
  }
  const std::string face = face_of(leg.peer_socket);
  std::string registered = prepend_sip_headers(*parts, "Path: <sip:" + face + ";lr>\r\nSupported: path\r\n");
  const std::string_view contact = sip_header(*parts, "Contact", "m");
  const std::string_view uri = sip_uri_of(contact);
  if (contact.empty() || contact == "*" || uri.empty()) {
    return registered;
  }
  leg.contact_uri = std::string(uri);
  std::string value(contact);
  value.replace(value.find(uri), uri.size(), gateway_contact(uri, face));
  return set_sip_header(*split_sip_text(registered), "Contact", "m", value);
}

std::string Gateway::restore_phone_contact(const std::string& text, const PhoneLeg& leg) {
  const auto parts = split_sip_text(text);
  if (!parts || leg.contact_uri.empty()) {
    return text;
  }
  const std::string stand_in = gateway_contact(leg.contact_uri, face_of(leg.peer_socket));
  if (is_request(*parts)) {
    const std::string_view uri = sip_request_uri(*parts);
    const bool for_phone = uri == stand_in || (uri.starts_with(stand_in) && uri[stand_in.size()] == ';');
    return for_phone ? set_sip_request_uri(*parts, leg.contact_uri) : text;
  }
  if (method_of(*parts) != "REGISTER") {
    return text;
  }
  std::string headers(parts->headers);
  const std::string quoted = "<" + stand_in + ">";
  for (std::size_t at = headers.find(quoted); at != std::string::npos; at = headers.find(quoted, at + 1)) {
    headers.replace(at, quoted.size(), "<" + leg.contact_uri + ">");
  }
  return std::string(parts->start_line) + "\r\n" + headers + "\r\n\r\n" + std::string(parts->body);
}

void Gateway::send_to_phone(const PhoneLeg& leg, const std::string& text) {
  if (leg.user.empty()) {
    send_bytes(leg.phone_socket, leg.phone, bytes_of(text));
    return;
  }
  const Account* account = accounts_.find(leg.user);
  const auto wrapped = account != nullptr ? wrap_sip(account->name, account->password, text) : std::nullopt;
  if (!wrapped) {
    logf("gateway could not wrap a message for %s", leg.user.c_str());
    return;
  }
  send_bytes(leg.phone_socket, leg.phone, *wrapped);
}

std::string Gateway::route_signalling(const std::string& text, const PhoneLeg& leg, bool towards_peer) {
  const auto parts = split_sip_text(text);
  if (!parts) {
    return text;
  }
  const std::string phone_face = face_of(leg.phone_socket);
  const std::string peer_face = face_of(leg.peer_socket);
  // A response comes back through the face its request left by, under the Via added there.
  if (parts->start_line.starts_with("SIP/")) {
    const std::string& face = towards_peer ? phone_face : peer_face;
    const std::string_view via = sip_top_via(*parts);
    const bool own =
        via.find(" " + face + ";") != std::string_view::npos && sip_via_branch(via).starts_with(kOwnBranch);
    return own ? remove_top_sip_via(*parts) : text;
  }
  const std::string phone_route = "<sip:" + phone_face + ";lr>";
  const std::string peer_route = "<sip:" + peer_face + ";lr>";
  std::string routed =
      remove_sip_routes(*parts, [&](std::string_view entry) { return entry == phone_route || entry == peer_route; });
  const std::string& next_face = towards_peer ? peer_face : phone_face;
  std::string lines = "Via: SIP/2.0/UDP " + next_face + ";branch=" + own_branch(*parts) + ";rport\r\n";
  const std::string_view method = parts->start_line.substr(0, parts->start_line.find(' '));
  if (method == "INVITE" && sip_header(*parts, "To", "t").find(";tag=") == std::string_view::npos) {
    // The entry on top faces the next hop, the one below faces the sender.
    lines += "Record-Route: " + (towards_peer ? peer_route : phone_route) +
             "\r\nRecord-Route: " + (towards_peer ? phone_route : peer_route) + "\r\n";
  }
  return prepend_sip_headers(*split_sip_text(routed), lines);
}

void Gateway::on_phone_datagram(const struct sa* src, struct mbuf* mb, void* arg) {
  auto* phone_socket = static_cast<PhoneSocket*>(arg);
  Gateway& self = *phone_socket->owner;
  const auto text = self.from_phone(*src, phone_socket->socket, text_of(mb));
  const auto leg = self.legs_.find(address_text(*src));
  if (!text || leg == self.legs_.end()) {
    return;
  }
  send_bytes(leg->second->peer_socket, self.peer_, bytes_of(*text));
}

void Gateway::on_peer_datagram(const struct sa* src, struct mbuf* mb, void* arg) {
  auto* leg = static_cast<PhoneLeg*>(arg);
  Gateway& self = *leg->owner;
  const std::string_view datagram = text_of(mb);
  if (!sa_cmp(src, &self.peer_, SA_ADDR)) {
    logf("gateway dropped a datagram from %s: not the peer", address_text(*src).c_str());
    return;
  }
  if (datagram.find_first_not_of("\r\n") == std::string_view::npos) {
    return;
  }
  log_message("peer", *src, "plain", datagram);
  std::string refusal;
  const auto counted = count_hop(std::string(datagram), refusal);
  if (!counted) {
    send_bytes(leg->peer_socket, *src, bytes_of(refusal));
    return;
  }
  auto text = self.route_media(restore_phone_contact(*counted, *leg), false);
  if (!text) {
    logf("gateway dropped a datagram from the peer %s: not SIP", address_text(*src).c_str());
    return;
  }
  self.send_to_phone(*leg, route_signalling(*text, *leg, false));
}

// Media from the phone: scrambled RTP is unscrambled; RTCP or STUN multiplexed onto the port
// goes on as it is.
void Gateway::on_relay_phone_side(const struct sa* src, struct mbuf* mb, void* arg) {
  auto* relay = static_cast<MediaRelay*>(arg);
  relay->phone.rtp = *src;
  if (!relay->peer.known) {
    return;
  }
  if (!is_media(mb)) {
    udp_send(relay->peer_side.rtp(), &relay->peer.rtp, mb);
    return;
  }
  const auto packet = unscramble_rtp({mbuf_buf(mb), mbuf_get_left(mb)}, relay->call_id);
  if (!packet) {
    if (relay->dropped++ % 100 == 0) {
      logf("gateway dropped an RTP packet from %s: not scrambled", address_text(*src).c_str());
    }
    return;
  }
  send_bytes(relay->peer_side.rtp(), relay->peer.rtp, *packet);
}

void Gateway::on_relay_peer_side(const struct sa* src, struct mbuf* mb, void* arg) {
  auto* relay = static_cast<MediaRelay*>(arg);
  relay->peer.rtp = *src;
  if (!relay->phone.known) {
    return;
  }
  if (!is_media(mb)) {
    udp_send(relay->phone_side.rtp(), &relay->phone.rtp, mb);
    return;
  }
  const auto packet = scramble_rtp({mbuf_buf(mb), mbuf_get_left(mb)}, relay->call_id);
  if (!packet) {
    if (relay->dropped++ % 100 == 0) {
      logf("gateway dropped an RTP packet from %s: too long to scramble", address_text(*src).c_str());
    }
    return;
  }
  send_bytes(relay->phone_side.rtp(), relay->phone.rtp, *packet);
}

void Gateway::on_relay_phone_rtcp(const struct sa* src, struct mbuf* mb, void* arg) {
  auto* relay = static_cast<MediaRelay*>(arg);
  relay->phone.rtcp = *src;
  if (relay->peer.known) {
    udp_send(relay->peer_side.rtcp(), &relay->peer.rtcp, mb);
  }
}

void Gateway::on_relay_peer_rtcp(const struct sa* src, struct mbuf* mb, void* arg) {
  auto* relay = static_cast<MediaRelay*>(arg);
  relay->peer.rtcp = *src;
  if (relay->phone.known) {
    udp_send(relay->phone_side.rtcp(), &relay->phone.rtcp, mb);
  }
}

}  // namespace tellaro::service
