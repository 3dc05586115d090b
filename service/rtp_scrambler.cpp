#include "rtp_scrambler.h"

#include <cstring>

#include "log.h"
#include "sip_wire_helper.h"
#include "wire_codec.h"

namespace tellaro::service {
namespace {

constexpr int kHelperLayer = -1000;

}  // namespace

RtpScrambler::~RtpScrambler() { mem_deref(helper_); }

int RtpScrambler::Attach(struct udp_sock* socket, std::string call_id) {
  socket_ = socket;
  call_id_ = std::move(call_id);
  const int err =
      udp_register_helper(&helper_, socket, kHelperLayer, &RtpScrambler::OnSend, &RtpScrambler::OnReceive, this);
  // The socket releases its helpers when it goes; this reference keeps ours valid until the
  // scrambler lets go of it, whichever of the two goes first.
  if (err == 0) {
    mem_ref(helper_);
  }
  return err;
}

void RtpScrambler::NoteDrop(const char* why, const struct sa& peer) {
  // One line for the first drop and then one per hundred, so a stream of bad packets stays readable.
  if (drops_++ % 100 == 0) {
    Logf("RTP packet %s %s dropped (%llu so far)", why, AddressText(peer).c_str(),
         static_cast<unsigned long long>(drops_));
  }
}

bool RtpScrambler::OnReceive(struct sa* src, struct mbuf* mb, void* arg) {
  auto* self = static_cast<RtpScrambler*>(arg);
  const auto packet = UnscrambleRtp({mbuf_buf(mb), mbuf_get_left(mb)}, self->call_id_);
  if (!packet) {
    self->NoteDrop("not scrambled, from", *src);
    return true;
  }
  std::memcpy(mbuf_buf(mb), packet->data(), packet->size());
  mb->end = mb->pos + packet->size();
  return false;
}

bool RtpScrambler::OnSend(int* err, struct sa* dst, struct mbuf* mb, void* arg) {
  auto* self = static_cast<RtpScrambler*>(arg);
  const auto packet = ScrambleRtp({mbuf_buf(mb), mbuf_get_left(mb)}, self->call_id_);
  if (!packet) {
    self->NoteDrop("too long to scramble, to", *dst);
    *err = EMSGSIZE;
    return true;
  }
  struct mbuf* copy = mbuf_alloc(packet->size());
  if (copy == nullptr) {
    *err = ENOMEM;
    return true;
  }
  mbuf_write_mem(copy, packet->data(), packet->size());
  copy->pos = 0;
  *err = udp_send_helper(self->socket_, dst, copy, self->helper_);
  mem_deref(copy);
  return true;
}

}  // namespace tellaro::service
