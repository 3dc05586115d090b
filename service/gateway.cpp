/*
 * Passes SIP signalling and RTP between phones, which may send wrapped SIP and scrambled RTP, and
 * one plain SIP peer. A phone datagram on a listening socket is unwrapped with its account's
 * password and hop-counted. Its REGISTER is rewritten, its SDP gets a media relay, and it receives
 * a Via or Record-Route of the gateway. It then goes to the peer from that phone's own leg socket.
 * Peer datagrams on a leg socket take the reverse path and are wrapped again for the phone. Legs
 * are keyed by phone address and relays by Call-ID, 256 of each at most.
 */
#include "gateway.h"

#include <cctype>
#include <cstring>
#include <functional>
#include <span>

#include "log.h"
#include "session_description.h"
#include "sip_text.h"
#include "sip_wire_helper.h"
#include "udp_port_pair.h"
#include "wire/rtp_socket_packet.h"
#include "wire_codec.h"

namespace tellaro::service {
namespace {

constexpr std::size_t kMaxLegs = 256;
constexpr std::size_t kMaxRelays = 256;

std::span<const std::uint8_t> BytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string_view TextOf(struct mbuf* mb) { return {reinterpret_cast<const char*>(mbuf_buf(mb)), mbuf_get_left(mb)}; }

// Copies the bytes into a fresh buffer and rewinds pos to 0 so udp_send sends all of them. Returns
// ENOMEM or udp_send's error.
int SendBytes(struct udp_sock* socket, const struct sa& dst, std::span<const std::uint8_t> bytes) {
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

void LogMessage(const char* direction, const struct sa& peer, const char* form, std::string_view text) {
  std::string entry = std::string(direction) + ' ' + AddressText(peer) + " (" + form + ")\n";
  entry.append(text);
  while (!entry.empty() && (entry.back() == '\n' || entry.back() == '\r')) {
    entry.pop_back();
  }
  LogLine(entry);
}

}  // namespace

// A phone as seen from the peer: one peer-side socket per phone address, so that the peer's
// answers and requests find their way back to the right phone.
struct Gateway::PhoneLeg {
  Gateway* owner = nullptr;
  struct sa phone {};
  struct udp_sock* phone_socket = nullptr;  // the gateway socket the phone talks to
  // The leg's own socket towards the peer, on an ephemeral port. OnPeerDatagram gets the leg back
  // through the callback argument.
  struct udp_sock* peer_socket = nullptr;
  std::string user;         // empty while the phone speaks plain SIP
  std::string contact_uri;  // the phone's own Contact of its last REGISTER

  ~PhoneLeg() { mem_deref(peer_socket); }
};

// Where one side of a call wants its RTP and RTCP.
struct MediaTarget {
  struct sa rtp {};
  struct sa rtcp {};
  // Set only when an SDP gave a nonzero port. The addresses themselves may later be replaced by
  // where packets actually come from.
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

// The entry under `key`, or nullptr when there is none yet; then, at `limit` entries, the first
// in key order goes to make room for the new one.
template <typename Entries>
typename Entries::mapped_type::pointer FindOrMakeRoom(Entries& entries, const std::string& key, std::size_t limit) {
  // When a new key arrives and the limit is reached, entries.begin() is erased first. The nullptr
  // then tells the caller to build and insert the new entry.
  if (const auto found = entries.find(key); found != entries.end()) {
    return found->second.get();
  }
  if (entries.size() >= limit) {
    entries.erase(entries.begin());
  }
  return nullptr;
}

void LearnTarget(MediaTarget& target, const struct sa& address, std::uint16_t port, std::uint16_t rtcp_port) {
  target.rtp = address;
  sa_set_port(&target.rtp, port);
  target.rtcp = address;
  // Without an explicit RTCP port, the next port up is used: port 4000 with rtcp_port 0 gives RTCP
  // on 4001. Port 0 leaves the target unknown.
  sa_set_port(&target.rtcp, rtcp_port != 0 ? rtcp_port : static_cast<std::uint16_t>(port + 1));
  target.known = port != 0;
}

// Branches of the Via entries the gateway adds start with this (after the magic cookie).
constexpr std::string_view kOwnBranch = "z9hG4bKtgw";

// The local address of `socket` as "host:port".
std::string FaceOf(struct udp_sock* socket) {
  struct sa local {};
  udp_local_get(socket, &local);
  return AddressText(local);
}

// A branch for the gateway's Via that follows the sender's, so that retransmissions and a
// CANCEL map onto the same transaction on the far side as they did on the near side.
std::string OwnBranch(const SipTextParts& parts) {
  // Example: an incoming branch z9hG4bKab.1 gives z9hG4bKtgwab.1. Characters other than letters,
  // digits, '-', '.' and '_' are dropped.
  std::string_view incoming = SipViaBranch(SipTopVia(parts));
  if (incoming.starts_with("z9hG4bK")) {
    incoming.remove_prefix(7);
  }
  std::string branch(kOwnBranch);
  // Without an incoming branch, the Call-ID and the CSeq number are hashed, so a retransmitted
  // request gets the same branch.
  if (incoming.empty()) {
    const std::string_view cseq = SipHeader(parts, "CSeq", "");
    const std::string key =
        std::string(SipHeader(parts, "Call-ID", "i")) + ' ' + std::string(cseq.substr(0, cseq.find(' ')));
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

bool IsRequest(const SipTextParts& parts) { return !parts.start_line.starts_with("SIP/"); }

std::string_view MethodOf(const SipTextParts& parts) {
  if (IsRequest(parts)) {
    return parts.start_line.substr(0, parts.start_line.find(' '));
  }
  // For a response, the method is the CSeq header's second word. A CSeq without a space gives an
  // empty method.
  const std::string_view cseq = SipHeader(parts, "CSeq", "");
  const std::size_t space = cseq.find(' ');
  return space == std::string_view::npos ? std::string_view{} : cseq.substr(space + 1);
}

// The URI that stands for the phone behind `face`: the phone's user part at the gateway.
std::string GatewayContact(std::string_view phone_uri, const std::string& face) {
  const std::size_t at = phone_uri.find('@');
  const std::size_t colon = phone_uri.find(':');
  std::string user;
  // Example: phone URI sip:1001@h with face F gives sip:1001@F. A URI with no user part before '@'
  // gives sip:F.
  if (at != std::string_view::npos && colon != std::string_view::npos && colon < at) {
    user = std::string(phone_uri.substr(colon + 1, at - colon - 1)) + "@";
  }
  return "sip:" + user + face;
}

bool IsMedia(struct mbuf* mb) {
  return wire::ClassifyRtpSocketPacket({mbuf_buf(mb), mbuf_get_left(mb)}) == wire::RtpSocketPacket::kMedia;
}

}  // namespace

Gateway::Gateway(AccountStore& accounts, std::string bind_address, const struct sa& peer)
    : accounts_(accounts), bind_address_(std::move(bind_address)), peer_(peer) {}

Gateway::~Gateway() {
  // Legs and relays are released first, closing their own sockets. Legs point at the phone
  // sockets, so those are released last.
  relays_.clear();
  legs_.clear();
  for (const auto& phone_socket : phone_sockets_) {
    mem_deref(phone_socket->socket);
  }
}

bool Gateway::Start(const std::vector<std::uint16_t>& ports) {
  for (const std::uint16_t port : ports) {
    struct sa local {};
    auto phone_socket = std::make_unique<PhoneSocket>();
    phone_socket->owner = this;
    int err = sa_set_str(&local, bind_address_.c_str(), port);
    if (err == 0) {
      err = udp_listen(&phone_socket->socket, &local, &Gateway::OnPhoneDatagram, phone_socket.get());
    }
    // Once the socket is listening, it is kept in phone_sockets_ even if reading its address
    // fails, so the destructor still releases it. Any failure returns at once and leaves the
    // sockets opened so far in place.
    if (err == 0) {
      err = udp_local_get(phone_socket->socket, &local);
      phone_sockets_.push_back(std::move(phone_socket));
    }
    if (err != 0) {
      Logf("gateway cannot listen on %s port %u: %s", bind_address_.c_str(), port, std::strerror(err));
      return false;
    }
    local_addresses_.push_back(local);
  }
  Logf("gateway relays to the plain SIP peer %s", AddressText(peer_).c_str());
  return true;
}

Gateway::PhoneLeg* Gateway::LegFor(const struct sa& phone, struct udp_sock* phone_socket) {
  const std::string key = AddressText(phone);
  if (PhoneLeg* found = FindOrMakeRoom(legs_, key, kMaxLegs)) {
    return found;
  }
  auto leg = std::make_unique<PhoneLeg>();
  leg->owner = this;
  leg->phone = phone;
  leg->phone_socket = phone_socket;
  struct sa local {};
  // Each phone address gets its own peer-side socket on an ephemeral port, so the peer's traffic
  // for each phone arrives on its own socket. On failure the half-built leg is discarded.
  if (sa_set_str(&local, bind_address_.c_str(), 0) != 0 ||
      udp_listen(&leg->peer_socket, &local, &Gateway::OnPeerDatagram, leg.get()) != 0) {
    Logf("gateway cannot open a socket towards the peer for %s", key.c_str());
    return nullptr;
  }
  return legs_.emplace(key, std::move(leg)).first->second.get();
}

Gateway::MediaRelay* Gateway::RelayFor(const std::string& call_id) {
  if (MediaRelay* found = FindOrMakeRoom(relays_, call_id, kMaxRelays)) {
    return found;
  }
  auto relay = std::make_unique<MediaRelay>();
  relay->call_id = call_id;
  struct sa local {};
  if (sa_set_str(&local, bind_address_.c_str(), 0) != 0 ||
      relay->phone_side.Open(local, &Gateway::OnRelayPhoneSide, &Gateway::OnRelayPhoneRtcp, relay.get()) != 0 ||
      relay->peer_side.Open(local, &Gateway::OnRelayPeerSide, &Gateway::OnRelayPeerRtcp, relay.get()) != 0) {
    Logf("gateway cannot open media relay sockets for call %s", Printable(call_id).c_str());
    return nullptr;
  }
  return relays_.emplace(call_id, std::move(relay)).first->second.get();
}

std::optional<std::string> Gateway::RouteMedia(std::string_view text, bool towards_peer) {
  const auto parts = SplitSipText(text);
  if (!parts) {
    return std::nullopt;
  }
  const std::string call_id(SipHeader(*parts, "Call-ID", "i"));
  const std::string_view method = parts->start_line.substr(0, parts->start_line.find(' '));
  // Only a BYE request matches here, because a response's first word is the SIP version. Its relay
  // is removed before any body is looked at.
  if (method == "BYE") {
    relays_.erase(call_id);
  }
  const std::string_view content_type = SipHeader(*parts, "Content-Type", "c");
  // A message without an SDP body or without a Call-ID passes unchanged. This function returns
  // nullopt only when the text is not SIP.
  if (parts->body.empty() || content_type.find("application/sdp") == std::string_view::npos || call_id.empty()) {
    return std::string(text);
  }
  const auto audio = ParseAudio(parts->body);
  // A stream refused with port 0 stays refused: there is nothing to relay.
  if (!audio || audio->port == 0) {
    return std::string(text);
  }
  MediaRelay* relay = RelayFor(call_id);
  if (relay == nullptr) {
    return std::string(text);
  }
  struct sa media {};
  if (sa_set_str(&media, audio->address.c_str(), 0) == 0) {
    // The SDP tells where its sender receives, so SDP from the phone fills relay->phone and SDP
    // from the peer fills relay->peer.
    LearnTarget(towards_peer ? relay->phone : relay->peer, media, audio->port, audio->rtcp_port);
  }
  // The body is rewritten to point its receiver at the gateway pair facing that receiver: the peer
  // is given the peer-side port, the phone the phone-side port.
  const auto body =
      ReaddressAudio(parts->body, bind_address_, (towards_peer ? relay->peer_side : relay->phone_side).port());
  if (!body) {
    return std::string(text);
  }
  return ReplaceSipBody(*parts, *body);
}

std::optional<std::string> Gateway::FromPhone(const struct sa& phone, struct udp_sock* phone_socket,
                                              std::string_view datagram) {
  std::string user;
  std::string text;
  // A wrapped datagram names its user in clear, and that account's password unwraps the rest. The
  // result must parse as SIP, or the datagram is dropped.
  if (IsWrappedSip(BytesOf(datagram))) {
    const auto header_user = WrappedSipUser(BytesOf(datagram));
    const Account* account = header_user ? accounts_.Find(*header_user) : nullptr;
    if (account == nullptr) {
      Logf("gateway dropped a wrapped datagram from %s: unknown or cut-short user", AddressText(phone).c_str());
      return std::nullopt;
    }
    const auto plain = UnwrapSip(BytesOf(datagram), account->password);
    if (!plain || !SplitSipText(*plain)) {
      Logf("gateway dropped a wrapped datagram from %s: not SIP under the key of '%s'", AddressText(phone).c_str(),
           account->name.c_str());
      return std::nullopt;
    }
    user = account->name;
    text = *plain;
  } else {
    text = std::string(datagram);
  }
  // Datagrams holding only CR and LF are dropped without logging or forwarding.
  if (text.find_first_not_of("\r\n") == std::string::npos) {
    return std::nullopt;
  }
  LogMessage("phone", phone, user.empty() ? "plain" : ("wrapped for " + user).c_str(), text);
  PhoneLeg* leg = LegFor(phone, phone_socket);
  if (leg == nullptr) {
    return std::nullopt;
  }
  // The leg records the form of each datagram, so answers go back wrapped or plain as the phone
  // last spoke.
  leg->user = user;
  std::string refusal;
  const auto counted = CountHop(text, refusal);
  if (!counted) {
    SendToPhone(*leg, refusal);
    return std::nullopt;
  }
  // The hop check runs first so a refusal skips the rest. REGISTER rewriting and media routing
  // follow, and signalling routing comes last so its Via and Record-Route lines sit on the final
  // text.
  const auto routed = RouteMedia(RegisterThroughGateway(*counted, *leg), true);
  if (!routed) {
    return std::nullopt;
  }
  return RouteSignalling(*routed, *leg, true);
}

std::optional<std::string> Gateway::CountHop(const std::string& text, std::string& refusal) {
  const auto parts = SplitSipText(text);
  if (!parts || !IsRequest(*parts)) {
    return text;
  }
  // Responses and non-SIP text pass unchanged. Examples: Max-Forwards 70 becomes 69, 0 is refused
  // with 483, and 7a is refused with 400. A missing header is set to 70 without a decrement.
  const std::string_view value = SipHeader(*parts, "Max-Forwards", "");
  int hops = kDefaultMaxForwards;
  if (!value.empty()) {
    hops = 0;
    for (const char c : value) {
      // The check for more than 255 runs before each multiplication, so a long digit string cannot
      // push hops into int overflow.
      if (c < '0' || c > '9' || hops > 255) {
        hops = -1;
        break;
      }
      hops = hops * 10 + (c - '0');
    }
    if (hops < 0) {
      refusal = SipAnswerTo(*parts, 400, "Bad Max-Forwards");
      return std::nullopt;
    }
    // RFC 3261 16.3: OPTIONS at zero would be answered by the proxy itself; the gateway
    // has no capabilities of its own to tell, so every method meets the same end.
    if (hops == 0) {
      refusal = SipAnswerTo(*parts, 483, "Too Many Hops");
      return std::nullopt;
    }
    --hops;
  }
  return SetSipHeader(*parts, "Max-Forwards", "", std::to_string(hops));
}

std::string Gateway::RegisterThroughGateway(const std::string& text, PhoneLeg& leg) {
  const auto parts = SplitSipText(text);
  if (!parts || !IsRequest(*parts) || MethodOf(*parts) != "REGISTER") {
    return text;
  }
  const std::string face = FaceOf(leg.peer_socket);
  // The Path entry names the leg's peer-side face, so requests the registrar later sends towards
  // the phone come back through this leg.
  std::string registered = PrependSipHeaders(*parts, "Path: <sip:" + face + ";lr>\r\nSupported: path\r\n");
  const std::string_view contact = SipHeader(*parts, "Contact", "m");
  const std::string_view uri = SipUriOf(contact);
  // A missing Contact, a '*' Contact or one with no URI goes on with only the Path headers added.
  if (contact.empty() || contact == "*" || uri.empty()) {
    return registered;
  }
  // The phone's own URI is kept so RestorePhoneContact can undo the substitution on the way back.
  leg.contact_uri = std::string(uri);
  std::string value(contact);
  value.replace(value.find(uri), uri.size(), GatewayContact(uri, face));
  return SetSipHeader(*SplitSipText(registered), "Contact", "m", value);
}

std::string Gateway::RestorePhoneContact(const std::string& text, const PhoneLeg& leg) {
  const auto parts = SplitSipText(text);
  if (!parts || leg.contact_uri.empty()) {
    return text;
  }
  const std::string stand_in = GatewayContact(leg.contact_uri, FaceOf(leg.peer_socket));
  if (IsRequest(*parts)) {
    const std::string_view uri = SipRequestUri(*parts);
    // A request is for the phone when its Request-URI is the gateway URI alone or followed by
    // parameters. Its URI is then set back to the phone's.
    const bool for_phone = uri == stand_in || (uri.starts_with(stand_in) && uri[stand_in.size()] == ';');
    return for_phone ? SetSipRequestUri(*parts, leg.contact_uri) : text;
  }
  // Among responses, only those to REGISTER are changed. Every bracketed gateway URI in their
  // headers is replaced by the phone's URI.
  if (MethodOf(*parts) != "REGISTER") {
    return text;
  }
  std::string headers(parts->headers);
  const std::string quoted = "<" + stand_in + ">";
  for (std::size_t at = headers.find(quoted); at != std::string::npos; at = headers.find(quoted, at + 1)) {
    headers.replace(at, quoted.size(), "<" + leg.contact_uri + ">");
  }
  return std::string(parts->start_line) + "\r\n" + headers + "\r\n\r\n" + std::string(parts->body);
}

void Gateway::SendToPhone(const PhoneLeg& leg, const std::string& text) {
  // An empty user means the phone last spoke plain SIP. Otherwise the text is wrapped under that
  // account, and if the account is no longer found the message is dropped with a log line.
  if (leg.user.empty()) {
    SendBytes(leg.phone_socket, leg.phone, BytesOf(text));
    return;
  }
  const Account* account = accounts_.Find(leg.user);
  const auto wrapped = account != nullptr ? WrapSip(account->name, account->password, text) : std::nullopt;
  if (!wrapped) {
    Logf("gateway could not wrap a message for %s", leg.user.c_str());
    return;
  }
  SendBytes(leg.phone_socket, leg.phone, *wrapped);
}

std::string Gateway::RouteSignalling(const std::string& text, const PhoneLeg& leg, bool towards_peer) {
  const auto parts = SplitSipText(text);
  if (!parts) {
    return text;
  }
  const std::string phone_face = FaceOf(leg.phone_socket);
  const std::string peer_face = FaceOf(leg.peer_socket);
  // A response comes back through the face its request left by, under the Via added there.
  if (parts->start_line.starts_with("SIP/")) {
    const std::string& face = towards_peer ? phone_face : peer_face;
    const std::string_view via = SipTopVia(*parts);
    // The Via counts as the gateway's only when it names the face and carries the gateway's branch
    // prefix. Any other response passes untouched.
    const bool own = via.find(" " + face + ";") != std::string_view::npos && SipViaBranch(via).starts_with(kOwnBranch);
    return own ? RemoveTopSipVia(*parts) : text;
  }
  const std::string phone_route = "<sip:" + phone_face + ";lr>";
  const std::string peer_route = "<sip:" + peer_face + ";lr>";
  // Route entries naming either face come from the gateway's own Record-Route, so they are
  // stripped before the request goes on.
  std::string routed =
      RemoveSipRoutes(*parts, [&](std::string_view entry) { return entry == phone_route || entry == peer_route; });
  const std::string& next_face = towards_peer ? peer_face : phone_face;
  std::string lines = "Via: SIP/2.0/UDP " + next_face + ";branch=" + OwnBranch(*parts) + ";rport\r\n";
  const std::string_view method = parts->start_line.substr(0, parts->start_line.find(' '));
  // Record-Route is added only to an INVITE whose To header has no tag.
  if (method == "INVITE" && SipHeader(*parts, "To", "t").find(";tag=") == std::string_view::npos) {
    // The entry on top faces the next hop, the one below faces the sender.
    lines += "Record-Route: " + (towards_peer ? peer_route : phone_route) +
             "\r\nRecord-Route: " + (towards_peer ? phone_route : peer_route) + "\r\n";
  }
  return PrependSipHeaders(*SplitSipText(routed), lines);
}

void Gateway::OnPhoneDatagram(const struct sa* src, struct mbuf* mb, void* arg) {
  auto* phone_socket = static_cast<PhoneSocket*>(arg);
  Gateway& self = *phone_socket->owner;
  // The leg is looked up again because FromPhone creates it. A dropped or refused message sends
  // nothing to the peer.
  const auto text = self.FromPhone(*src, phone_socket->socket, TextOf(mb));
  const auto leg = self.legs_.find(AddressText(*src));
  if (!text || leg == self.legs_.end()) {
    return;
  }
  SendBytes(leg->second->peer_socket, self.peer_, BytesOf(*text));
}

void Gateway::OnPeerDatagram(const struct sa* src, struct mbuf* mb, void* arg) {
  auto* leg = static_cast<PhoneLeg*>(arg);
  Gateway& self = *leg->owner;
  const std::string_view datagram = TextOf(mb);
  // Only the peer's address is compared, not its port.
  if (!sa_cmp(src, &self.peer_, SA_ADDR)) {
    Logf("gateway dropped a datagram from %s: not the peer", AddressText(*src).c_str());
    return;
  }
  if (datagram.find_first_not_of("\r\n") == std::string_view::npos) {
    return;
  }
  LogMessage("peer", *src, "plain", datagram);
  std::string refusal;
  // A refusal goes straight back to the peer, in plain form, from the leg socket.
  const auto counted = CountHop(std::string(datagram), refusal);
  if (!counted) {
    SendBytes(leg->peer_socket, *src, BytesOf(refusal));
    return;
  }
  // The phone's Contact is restored before media and signalling routing, the reverse of the order
  // on the phone-to-peer path.
  auto text = self.RouteMedia(RestorePhoneContact(*counted, *leg), false);
  if (!text) {
    Logf("gateway dropped a datagram from the peer %s: not SIP", AddressText(*src).c_str());
    return;
  }
  self.SendToPhone(*leg, RouteSignalling(*text, *leg, false));
}

// Media of a call from one side: RTP goes on in the other side's form (scrambled towards the
// phone, plain towards the peer); RTCP or STUN multiplexed onto the port goes on as it is.
void Gateway::RelayRtp(MediaRelay& relay, bool towards_peer, const struct sa& src, struct mbuf* mb) {
  (towards_peer ? relay.phone : relay.peer).rtp = src;
  // The sender's address has just replaced the SDP address for traffic going back to it.
  // Forwarding still waits until the other side's SDP has given a port.
  const MediaTarget& to = towards_peer ? relay.peer : relay.phone;
  struct udp_sock* out = (towards_peer ? relay.peer_side : relay.phone_side).rtp();
  if (!to.known) {
    return;
  }
  // RTCP or STUN sharing the RTP port goes on without conversion.
  if (!IsMedia(mb)) {
    udp_send(out, &to.rtp, mb);
    return;
  }
  const std::span<const std::uint8_t> bytes{mbuf_buf(mb), mbuf_get_left(mb)};
  const auto packet = towards_peer ? UnscrambleRtp(bytes, relay.call_id) : ScrambleRtp(bytes, relay.call_id);
  if (!packet) {
    // Example: the first failure is logged while dropped is 0, then the 101st, the 201st, and so
    // on.
    if (relay.dropped++ % 100 == 0) {
      Logf("gateway dropped an RTP packet from %s: %s", AddressText(src).c_str(),
           towards_peer ? "not scrambled" : "too long to scramble");
    }
    return;
  }
  SendBytes(out, to.rtp, *packet);
}

// Records the sender's RTCP address the way RelayRtp does. Once the other side is known, the
// packet is forwarded unchanged from the opposite pair's RTCP socket.
void Gateway::RelayRtcp(MediaRelay& relay, bool towards_peer, const struct sa& src, struct mbuf* mb) {
  (towards_peer ? relay.phone : relay.peer).rtcp = src;
  const MediaTarget& to = towards_peer ? relay.peer : relay.phone;
  if (to.known) {
    udp_send((towards_peer ? relay.peer_side : relay.phone_side).rtcp(), &to.rtcp, mb);
  }
}

void Gateway::OnRelayPhoneSide(const struct sa* src, struct mbuf* mb, void* arg) {
  RelayRtp(*static_cast<MediaRelay*>(arg), true, *src, mb);
}

void Gateway::OnRelayPeerSide(const struct sa* src, struct mbuf* mb, void* arg) {
  RelayRtp(*static_cast<MediaRelay*>(arg), false, *src, mb);
}

void Gateway::OnRelayPhoneRtcp(const struct sa* src, struct mbuf* mb, void* arg) {
  RelayRtcp(*static_cast<MediaRelay*>(arg), true, *src, mb);
}

void Gateway::OnRelayPeerRtcp(const struct sa* src, struct mbuf* mb, void* arg) {
  RelayRtcp(*static_cast<MediaRelay*>(arg), false, *src, mb);
}

}  // namespace tellaro::service
