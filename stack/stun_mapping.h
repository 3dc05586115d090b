// Learns the address and port under which a NAT shows one of our UDP sockets
// to the outside, by a STUN Binding request (RFC 5389) sent from that socket.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "stack/status.h"

struct stun;
struct stun_ctrans;
struct stun_msg;
struct udp_sock;
struct sa;

namespace tellaro::stack {

class StunClient;

// One question to the server. Destroying it before the answer cancels it;
// `done` then never runs. Loop thread or under its lock throughout.
class StunMapping {
 public:
  // `done` runs once on the loop thread: the mapped address, or a STUN-class
  // status when the server did not answer in time or answered with an error.
  using Done = std::function<void(const Status& status, const sa& mapped)>;

  static Status Start(StunClient& client, udp_sock* sock, Done done, std::unique_ptr<StunMapping>* mapping);
  ~StunMapping();
  StunMapping(const StunMapping&) = delete;
  StunMapping& operator=(const StunMapping&) = delete;

 private:
  StunMapping() = default;
  static void OnResponse(int err, std::uint16_t code, const char* reason, const stun_msg* msg, void* arg);
  static void OnDeadline(void* arg);
  void Finish(const Status& status, const sa& mapped);

  stun_ctrans* transaction_ = nullptr;
  struct Deadline;
  std::unique_ptr<Deadline> deadline_;
  Done done_;
};

// The server and libre's client state its questions share. Its sockets'
// hooks hand it what looks like a STUN answer (see Claim).
class StunClient {
 public:
  // Resolves "host[:port]" (3478 by default); a name that does not resolve
  // is a STUN-class failure. `timeout_ms` bounds one question, retries
  // included.
  static Status Create(const std::string& server, unsigned timeout_ms, std::unique_ptr<StunClient>* client);
  ~StunClient();
  StunClient(const StunClient&) = delete;
  StunClient& operator=(const StunClient&) = delete;

  const sa& server() const { return *server_; }
  unsigned timeout_ms() const { return timeout_ms_; }
  struct stun* libre_client() const {
    return stun_;
  }

  // Whether a received datagram is the answer to one of our questions; it
  // is then consumed. Anything else (SIP, RTP, a stray STUN packet) is left
  // for the socket's own handler.
  bool Claim(const std::uint8_t* data, std::size_t size);

 private:
  StunClient() = default;
  struct stun* stun_ = nullptr;
  std::unique_ptr<sa> server_;
  unsigned timeout_ms_ = 0;
};

// True for a datagram shaped like a STUN message: the two leading zero bits
// and the magic cookie. Neither SIP text, the wrapped signalling nor RTP
// starts so.
bool LooksLikeStun(const std::uint8_t* data, std::size_t size);

}  // namespace tellaro::stack
