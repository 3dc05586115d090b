/*
 * Handles REGISTER requests and keeps one binding per account in memory. Handle looks up the To
 * user and lets the SipService admit the request. It then either answers a query, removes a
 * binding, or stores a new one whose lifetime is the requested expiry capped by the configured
 * maximum. Find hides bindings whose expiry has passed but does not remove them.
 */
#include "registrar.h"

#include <algorithm>
#include <charconv>

#include "log.h"
#include "sip_service.h"

namespace tellaro::service {
namespace {

constexpr std::uint32_t kDefaultExpires = 3600;

std::string TextOf(const struct pl& value) { return std::string(value.p != nullptr ? value.p : "", value.l); }

std::optional<std::uint32_t> NumberOf(const struct pl& value) {
  std::uint32_t number = 0;
  const auto [end, ec] = std::from_chars(value.p, value.p + value.l, number);
  // Empty text, non-digit characters, trailing text or a value beyond uint32 give nothing, and the
  // callers then fall back to 3600 s.
  if (value.l == 0 || ec != std::errc{} || end != value.p + value.l) {
    return std::nullopt;
  }
  return number;
}

}  // namespace

std::optional<Binding> Registrar::Find(const std::string& account) const {
  const auto found = bindings_.find(account);
  if (found == bindings_.end() || found->second.expiry <= std::chrono::steady_clock::now()) {
    return std::nullopt;
  }
  return found->second;
}

void Registrar::Handle(const struct sip_msg* msg) {
  const std::string user = TextOf(msg->to.uri.user);
  const Account* account = service_.accounts().Find(user);
  if (account == nullptr) {
    Logf("REGISTER for unknown account '%s'", Printable(user).c_str());
    sip_reply(service_.sip(), msg, 404, "Not Found");
    return;
  }
  // When Admit refuses, this method sends nothing further.
  if (!service_.Admit(msg, *account)) {
    return;
  }

  const struct sip_hdr* contact_header = sip_msg_hdr(msg, SIP_HDR_CONTACT);
  // Without a Contact, the request only asks for the current binding, which is returned as the
  // Contact if it is still live.
  if (contact_header == nullptr) {
    // A query of the current binding.
    const auto binding = Find(user);
    if (binding) {
      sip_replyf(service_.sip(), msg, 200, "OK", "Contact: <%s>\r\nContent-Length: 0\r\n\r\n",
                 binding->contact_uri.c_str());
    } else {
      sip_reply(service_.sip(), msg, 200, "OK");
    }
    return;
  }

  struct sip_addr contact {};
  // A "*" Contact removes the binding whatever its expiry, and an absent binding still gets 200.
  if (pl_strcmp(&contact_header->val, "*") == 0) {
    bindings_.erase(user);
    Logf("account %s unregistered", user.c_str());
    sip_reply(service_.sip(), msg, 200, "OK");
    return;
  }
  if (sip_addr_decode(&contact, &contact_header->val) != 0) {
    sip_reply(service_.sip(), msg, 400, "Bad Contact");
    return;
  }

  std::uint32_t requested = kDefaultExpires;
  struct pl expires_param {};
  // A Contact expires parameter takes precedence over the Expires header. An unparsable value
  // falls back to 3600 s instead of being rejected.
  if (msg_param_decode(&contact.params, "expires", &expires_param) == 0) {
    requested = NumberOf(expires_param).value_or(kDefaultExpires);
  } else if (pl_isset(&msg->expires)) {
    requested = NumberOf(msg->expires).value_or(kDefaultExpires);
  }
  if (requested == 0) {
    bindings_.erase(user);
    Logf("account %s unregistered", user.c_str());
    sip_reply(service_.sip(), msg, 200, "OK");
    return;
  }
  // For example, a request for 7200 s with --expires 3600 is granted 3600 s, which is echoed in
  // both the Contact parameter and the Expires header.
  const std::uint32_t granted = std::min(requested, static_cast<std::uint32_t>(service_.options().max_expires_seconds));

  Binding binding;
  binding.contact_uri = TextOf(contact.auri);
  binding.contact_address = msg->src;
  char request_uri[256];
  re_snprintf(request_uri, sizeof request_uri, "sip:%r@%J", &contact.uri.user, &msg->src);
  binding.request_uri = request_uri;
  binding.expiry = std::chrono::steady_clock::now() + std::chrono::seconds(granted);
  // If the source spoke the wire format, its address is recorded with the wrapped user in the
  // service's wire helper.
  if (const auto wrapped_user = service_.wire().WrappedUserOf(msg->src)) {
    service_.wire().RememberWrappedPeer(binding.contact_address, *wrapped_user);
  }
  // Replaces any earlier binding of the account.
  bindings_[user] = binding;
  Logf("account %s registered at %s from %s for %u s", user.c_str(), Printable(binding.contact_uri).c_str(),
       Printable(binding.request_uri).c_str(), granted);
  sip_replyf(service_.sip(), msg, 200, "OK", "Contact: <%s>;expires=%u\r\nExpires: %u\r\nContent-Length: 0\r\n\r\n",
             binding.contact_uri.c_str(), granted, granted);
}

}  // namespace tellaro::service
