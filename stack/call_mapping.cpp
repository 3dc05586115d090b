// A call's media behind a NAT: with a STUN server, the RTP and RTCP sockets
// learn the addresses the outside sees them at before the SDP that names
// them leaves.
#include "stack/endpoint_impl.h"

namespace tellaro::stack {

namespace {

constexpr char kSender[] = "stack";

using MappingSlot = std::unique_ptr<StunMapping> Call::*;
using ResultSlot = std::optional<sa> Call::*;

}  // namespace

void Endpoint::Impl::MapMedia(const std::shared_ptr<Call>& call) {
  if (!stun_ || !call->audio) return;
  call->audio->SetStunClient(stun_.get());
  std::weak_ptr<Call> weak = call;
  auto ask = [&](udp_sock* sock, MappingSlot mapping, ResultSlot result) {
    const Status status = StunMapping::Start(
        *stun_, sock,
        [this, weak, mapping, result](const Status& answer, const sa& mapped) {
          auto asked = weak.lock();
          if (!asked) return;
          if (answer.ok()) {
            (*asked).*result = mapped;
          } else {
            log_.PrintError(kSender, "No public address for call " + std::to_string(asked->id), answer);
          }
          // The question has ended; its object may go from inside its answer.
          ((*asked).*mapping).reset();
          OnMediaMapped(*asked);
        },
        &((*call).*mapping));
    if (!status.ok()) log_.PrintError(kSender, "No public address for call " + std::to_string(call->id), status);
  };
  ask(call->audio->rtp_socket(), &Call::rtp_mapping, &Call::public_rtp);
  ask(call->audio->rtcp_socket(), &Call::rtcp_mapping, &Call::public_rtcp);
}

void Endpoint::Impl::OnMediaMapped(Call& call) {
  if (MappingMedia(call) || !call.audio) return;
  if (call.public_rtp && call.public_rtcp) {
    call.audio->Advertise(*call.public_rtp, *call.public_rtcp);
    sdp_session_set_laddr(call.sdp, &*call.public_rtp);
    log_.Write(
        3, kSender,
        "call " + std::to_string(call.id) + " media seen from outside at " + FormatAddress(*call.public_rtp, true));
  }
  // Without both answers the media keeps its own addresses, which work
  // wherever no NAT stands in the way.
  auto next = std::move(call.after_mapping);
  call.after_mapping = nullptr;
  if (next) next();
}

}  // namespace tellaro::stack
