// Following the network: a new local address moves the SIP transport there
// and registers every account again; a network that came back lets the
// registrations that failed meanwhile try again at once.
#include "stack/endpoint_impl.h"

namespace tellaro::stack {

namespace {

constexpr char kSender[] = "stack";
constexpr int kAddressChangedStatus = 503;

}  // namespace

void Endpoint::Impl::FollowNetwork() {
  if (destroyed_ || sip_port == 0) return;
  sa address = local_address_;
  // An address the caller chose stays; only the way out may have come back.
  if (config_.local_address.empty() && net_default_source_addr_get(AF_INET, &address) != 0) {
    log_.Write(3, kSender, "network changed: no address to use");
    return;
  }
  // A transport lost to a failed re-bind is bound again as after a move.
  const bool moved = !sa_cmp(&address, &local_address_, SA_ADDR) || !sip_hook_.socket();
  if (moved) {
    log_.Write(3, kSender,
               "network changed: local address " + FormatAddress(address) + ", was " + FormatAddress(local_address_));
    // A call's dialog and media are bound to the address that is gone.
    for (const auto& call : calls_)
      if (call->state != CallState::kDisconnected) Terminate(*call, kAddressChangedStatus, "Local address changed");
    const std::uint16_t port = sip_port;
    sip_hook_.Detach();
    sip_transp_flush(sip_);
    // Dropped while no transport exists, a registration cannot send its
    // un-REGISTER: libre would write the new address into its Contact and
    // withdraw the binding about to be made there.
    for (const auto& account : accounts_) {
      if (!account) continue;
      account->reg = static_cast<sipreg*>(mem_deref(account->reg));
      account->registered = false;
    }
    local_address_ = address;
    sa_set_port(&local_address_, 0);
    // Another program may hold the old port number at the new address.
    Status status = BindSipTransport(local_address_, port);
    if (!status.ok()) status = BindSipTransport(local_address_, 0);
    if (!status.ok()) {
      log_.PrintError(kSender, "Error creating sip transport", status);
      return;
    }
    RegisterAfterMove();
    return;
  }
  log_.Write(4, kSender, "network changed, local address still " + FormatAddress(local_address_));
  for (const auto& account : accounts_)
    if (account && !account->registered) StartRegistration(*account);
}

void Endpoint::Impl::RegisterAfterMove() {
  public_sip_address_.reset();
  auto register_all = [this] {
    for (const auto& account : accounts_)
      if (account) StartRegistration(*account);
  };
  if (!stun_) {
    register_all();
    return;
  }
  // The Contact must carry the new public address; without an answer the
  // local one is the best there is.
  const Status status = StunMapping::Start(
      *stun_, sip_hook_.socket(),
      [this, register_all](const Status& result, const sa& mapped) {
        if (result.ok()) {
          public_sip_address_ = mapped;
          log_.Write(3, kSender, "SIP port seen from outside at " + FormatAddress(mapped, true));
        } else {
          log_.PrintError(kSender, "STUN server unusable", result);
        }
        register_all();
      },
      &sip_mapping_);
  if (!status.ok()) {
    log_.PrintError(kSender, "STUN server unusable", status);
    register_all();
  }
}

}  // namespace tellaro::stack
