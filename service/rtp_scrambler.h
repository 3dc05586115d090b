// Wire-format helper on an RTP socket: packets leave scrambled with the call's scrambling byte
// and arrive unscrambled before libre decodes them. Packets that cannot be carried are dropped
// with a log entry. RTCP uses its own socket and is left alone.
#pragma once

#include <re.h>

#include <cstdint>
#include <string>

namespace tellaro::service {

class RtpScrambler {
 public:
  RtpScrambler() = default;
  ~RtpScrambler();
  RtpScrambler(const RtpScrambler&) = delete;
  RtpScrambler& operator=(const RtpScrambler&) = delete;

  // `call_id` is the call's Call-ID; its first byte scrambles the packets.
  int Attach(struct udp_sock* socket, std::string call_id);
  void SetCallId(std::string call_id) { call_id_ = std::move(call_id); }

 private:
  static bool OnSend(int* err, struct sa* dst, struct mbuf* mb, void* arg);
  static bool OnReceive(struct sa* src, struct mbuf* mb, void* arg);
  void NoteDrop(const char* why, const struct sa& peer);

  struct udp_sock* socket_ = nullptr;
  struct udp_helper* helper_ = nullptr;
  std::string call_id_;
  std::uint64_t drops_ = 0;
};

}  // namespace tellaro::service
