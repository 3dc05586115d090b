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

int RtpScrambler::attach(struct udp_sock* socket, std::string call_id) {
  socket_ = socket;
  call_id_ = std::move(call_id);
  const int err =
      udp_register_helper(&helper_, socket, kHelperLayer, &RtpScrambler::on_send, &RtpScrambler::on_receive, this);
  // The socket releases its helpers when it goes; this reference keeps ours valid until the
  // scrambler lets go of it, whichever of the two goes first.
  if (err == 0) {
    mem_ref(helper_);
  }
  return err;
}

void RtpScrambler::note_drop(const char* why, const struct sa& peer) {
  // One line for the first drop and then one per hundred, so a stream of bad packets stays readable.
  if (drops_++ % 100 == 0) {
    logf("RTP packet %s %s dropped (%llu so far)", why, address_text(peer).c_str(),
         static_cast<unsigned long long>(drops_));
  }
}

bool RtpScrambler::on_receive(struct sa* src, struct mbuf* mb, void* arg) {
  auto* self = static_cast<RtpScrambler*>(arg);
  const auto packet = unscramble_rtp({mbuf_buf(mb), mbuf_get_left(mb)}, self->call_id_);
  if (!packet) {
    self->note_drop("not scrambled, from", *src);
    return true;
  }
  std::memcpy(mbuf_buf(mb), packet->data(), packet->size());
  mb->end = mb->pos + packet->size();
  return false;
}

bool RtpScrambler::on_send(int* err, struct sa* dst, struct mbuf* mb, void* arg) {
  auto* self = static_cast<RtpScrambler*>(arg);
  const auto packet = scramble_rtp({mbuf_buf(mb), mbuf_get_left(mb)}, self->call_id_);
  if (!packet) {
    self->note_drop("too long to scramble, to", *dst);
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
