/*
 * Sits on the service's SIP UDP sockets as a libre UDP helper and translates between the wire
 * format and plain SIP. On receive, OnReceive hands each datagram to Receive, which either passes
 * plain text through or reads the user from the wrapped header, looks up that user's key through
 * keys_, deciphers the rest and lets OnReceive rewrite the buffer in place before libre parses it.
 * Receive also records in wrapped_peers_ which addresses speak the wire format and for which user.
 * OnSend reads that table to decide whether an outgoing message is wrapped. Attach must be called
 * for each socket, and each Attachment carries the owner into the static callbacks.
 */
#include "sip_wire_helper.h"

#include <cstring>
#include <span>

#include "log.h"
#include "wire_codec.h"

namespace tellaro::service {
namespace {

// Below the SIP stack, above nothing: libre's transport sees only plain text.
constexpr int kHelperLayer = -1000;
constexpr std::size_t kMaxPeers = 4096;

// Views the text's bytes without copying, for the codec functions that take byte spans.
std::span<const std::uint8_t> BytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A deciphered text starts with a SIP request or status line; a wrong key gives noise.
bool LooksLikeSip(std::string_view text) {
  const std::size_t end = text.find("\r\n");
  if (end == std::string_view::npos || end == 0) {
    return false;
  }
  const std::string_view first = text.substr(0, end);
  for (const char c : first) {
    if (c < ' ' || c > '~') {
      return false;
    }
  }
  // For example "INVITE sip:600@host SIP/2.0" passes the suffix test and "SIP/2.0 200 OK" passes
  // the prefix test. A text without CRLF, an empty first line, or a first line with a byte outside
  // printable ASCII is rejected before either test.
  return first.starts_with("SIP/2.0 ") || first.ends_with(" SIP/2.0");
}

void LogMessage(const char* direction, const struct sa& peer, const char* form, std::string_view text) {
  std::string entry =
      std::string(direction) + ' ' + AddressText(peer) + " (" + form + ", " + std::to_string(text.size()) + " bytes)\n";
  entry.append(text);
  // Trailing line breaks of the message are stripped so the log entry does not end in blank lines.
  while (!entry.empty() && (entry.back() == '\n' || entry.back() == '\r')) {
    entry.pop_back();
  }
  LogLine(entry);
}

}  // namespace

std::string AddressText(const struct sa& address) {
  char text[64];
  re_snprintf(text, sizeof text, "%J", &address);
  return text;
}

SipWireHelper::SipWireHelper(KeyLookup keys) : keys_(std::move(keys)) {}

SipWireHelper::~SipWireHelper() {
  // Unregisters each helper; the Attachment objects themselves are freed with the vector.
  for (auto& attachment : attachments_) {
    mem_deref(attachment->helper);
  }
}

int SipWireHelper::Attach(struct udp_sock* socket) {
  // Each attachment lives on the heap, so the pointer given to libre as the callback argument
  // stays valid when attachments_ grows.
  auto attachment = std::make_unique<Attachment>();
  attachment->owner = this;
  attachment->socket = socket;
  const int err = udp_register_helper(&attachment->helper, socket, kHelperLayer, &SipWireHelper::OnSend,
                                      &SipWireHelper::OnReceive, attachment.get());
  // Only helpers that registered are kept, and only those are released by the destructor.
  if (err == 0) {
    attachments_.push_back(std::move(attachment));
  }
  return err;
}

void SipWireHelper::RememberWrappedPeer(const struct sa& peer, const std::string& user) {
  const std::string key = AddressText(peer);
  // When the table holds kMaxPeers entries and the address is new, the entry with the smallest
  // address text (the map's first) is evicted, not the oldest. Updating a known address never
  // evicts.
  if (wrapped_peers_.size() >= kMaxPeers && wrapped_peers_.find(key) == wrapped_peers_.end()) {
    wrapped_peers_.erase(wrapped_peers_.begin());
  }
  wrapped_peers_[key] = user;
}

std::optional<std::string> SipWireHelper::WrappedUserOf(const struct sa& peer) const {
  const auto found = wrapped_peers_.find(AddressText(peer));
  if (found == wrapped_peers_.end()) {
    return std::nullopt;
  }
  return found->second;
}

std::optional<std::string> SipWireHelper::Receive(const struct sa& source, std::string_view datagram) {
  if (!IsWrappedSip(BytesOf(datagram))) {
    // Keep-alive line breaks say nothing about the form the peer speaks.
    if (datagram.find_first_not_of("\r\n") != std::string_view::npos) {
      // A plain datagram that is not just line breaks makes the source a plain peer again, so
      // replies to it stop being wrapped.
      wrapped_peers_.erase(AddressText(source));
      LogMessage("recv from", source, "plain", datagram);
    }
    return std::string(datagram);
  }
  const auto user = WrappedSipUser(BytesOf(datagram));
  // The header is too short to hold the user name it announces.
  if (!user) {
    Logf("dropped %zu-byte datagram from %s: wrapped header cut short", datagram.size(), AddressText(source).c_str());
    return std::nullopt;
  }
  const auto key = keys_(*user);
  if (!key) {
    Logf("dropped wrapped datagram from %s: no account named '%s'", AddressText(source).c_str(),
         Printable(*user).c_str());
    return std::nullopt;
  }
  auto text = UnwrapSip(BytesOf(datagram), *key);
  // A key that deciphers but yields no SIP first line is treated as wrong. The peer is remembered
  // only after this check passes.
  if (!text || !LooksLikeSip(*text)) {
    Logf("dropped wrapped datagram from %s: not SIP under the key of '%s' (wrong password?)",
         AddressText(source).c_str(), Printable(*user).c_str());
    return std::nullopt;
  }
  RememberWrappedPeer(source, *user);
  LogMessage("recv from", source, ("wrapped for " + *user).c_str(), *text);
  return text;
}

bool SipWireHelper::OnReceive(struct sa* src, struct mbuf* mb, void* arg) {
  auto* attachment = static_cast<Attachment*>(arg);
  // The view covers the unread part of the buffer, from its position to its end.
  const std::string_view datagram(reinterpret_cast<const char*>(mbuf_buf(mb)), mbuf_get_left(mb));
  const auto text = attachment->owner->Receive(*src, datagram);
  // Returning true tells libre the datagram is handled, so a dropped datagram never reaches the
  // SIP stack.
  if (!text) {
    return true;
  }
  // Deciphered text is written over the buffer at its position and the end is moved, so libre
  // parses plain text. Plain datagrams come back the same size and are left as they are.
  if (text->size() != datagram.size()) {
    std::memcpy(mbuf_buf(mb), text->data(), text->size());
    mb->end = mb->pos + text->size();
  }
  return false;
}

bool SipWireHelper::OnSend(int* err, struct sa* dst, struct mbuf* mb, void* arg) {
  auto* attachment = static_cast<Attachment*>(arg);
  SipWireHelper& self = *attachment->owner;
  const std::string_view text(reinterpret_cast<const char*>(mbuf_buf(mb)), mbuf_get_left(mb));
  const auto user = self.WrappedUserOf(*dst);
  // A peer whose user no longer has a key is sent plain text.
  const auto key = user ? self.keys_(*user) : std::nullopt;
  if (!user || !key) {
    LogMessage("send to", *dst, "plain", text);
    // Returning false lets libre send the buffer unchanged.
    return false;
  }
  LogMessage("send to", *dst, ("wrapped for " + *user).c_str(), text);
  const auto wrapped = WrapSip(*user, *key, text);
  if (!wrapped) {
    Logf("not sent to %s: message too large to wrap", AddressText(*dst).c_str());
    *err = EMSGSIZE;
    // Returning true with err set reports the failure instead of sending the message plain.
    return true;
  }
  // The wrapped form goes in a new buffer sent with udp_send_helper from this helper, so it is not
  // handled here a second time. Returning true keeps libre from also sending the plain original.
  struct mbuf* copy = mbuf_alloc(wrapped->size());
  if (copy == nullptr) {
    *err = ENOMEM;
    return true;
  }
  mbuf_write_mem(copy, wrapped->data(), wrapped->size());
  // Writing advanced the position; it is reset so the whole wrapped datagram is sent.
  copy->pos = 0;
  *err = udp_send_helper(attachment->socket, dst, copy, attachment->helper);
  mem_deref(copy);
  return true;
}

}  // namespace tellaro::service
