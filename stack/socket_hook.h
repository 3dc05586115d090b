// Puts DatagramHooks on a libre UDP socket as its lowest helper layer, and
// captures the SIP transport's socket, which libre creates internally.
#pragma once

#include <functional>
#include <memory>

#include "stack/datagram_hooks.h"
#include "stack/status.h"

struct udp_sock;
struct udp_helper;
struct sa;
struct mbuf;

namespace tellaro::stack {

class StunClient;

class SocketHook {
 public:
  // Sees every outgoing datagram before the outgoing transform.
  using Observer = std::function<void(const std::uint8_t* data, std::size_t size)>;

  SocketHook() = default;
  ~SocketHook();
  SocketHook(const SocketHook&) = delete;
  SocketHook& operator=(const SocketHook&) = delete;

  // Registers the helper on `sock` (which must outlive this object's Detach).
  Status Attach(udp_sock* sock);
  void Detach();
  void SetHooks(std::shared_ptr<const DatagramHooks> hooks) { hooks_ = std::move(hooks); }
  void SetObserver(Observer observer) { observer_ = std::move(observer); }
  // STUN passes the socket untransformed both ways: it talks to a STUN
  // server, not to the peer the transforms are for. Answers to `client`'s
  // questions are handed to it; null for none.
  void SetStunClient(StunClient* client) { stun_ = client; }
  udp_sock* socket() const { return sock_; }

 private:
  static bool OnSend(int* err, sa* dst, mbuf* mb, void* arg);
  static bool OnReceive(sa* src, mbuf* mb, void* arg);

  udp_sock* sock_ = nullptr;
  udp_helper* helper_ = nullptr;
  std::shared_ptr<const DatagramHooks> hooks_;
  Observer observer_;
  StunClient* stun_ = nullptr;
};

// While alive on a thread, remembers the first UDP socket that libre opens on
// that thread. Wrap exactly the one call that creates the SIP transport.
class SipSocketCapture {
 public:
  SipSocketCapture();
  ~SipSocketCapture();
  SipSocketCapture(const SipSocketCapture&) = delete;
  SipSocketCapture& operator=(const SipSocketCapture&) = delete;

  // Fails when the link lacks the udp_listen wrapper, so that hooks can never
  // be silently missing from the SIP path.
  Status Check() const;
  udp_sock* socket() const { return sock_; }
  void Capture(udp_sock* sock);

 private:
  SipSocketCapture* previous_;
  udp_sock* sock_ = nullptr;
};

}  // namespace tellaro::stack
