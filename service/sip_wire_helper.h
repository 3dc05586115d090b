// Wire-format helper on the service's SIP sockets.
//
// Received datagrams that start with the wrapped-SIP marker are deciphered with the key of the
// user named in their header before libre parses them; the peer address is then remembered as
// speaking the wire format for that user, and everything sent to it is wrapped and enciphered
// the same way. Plain SIP is accepted and answered plain. Every message is logged as plain text.
#pragma once

#include <re.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tellaro::service {

class SipWireHelper {
 public:
  // Cipher key of a user, nothing for unknown users.
  using KeyLookup = std::function<std::optional<std::string>(std::string_view user)>;

  explicit SipWireHelper(KeyLookup keys);
  ~SipWireHelper();
  SipWireHelper(const SipWireHelper&) = delete;
  SipWireHelper& operator=(const SipWireHelper&) = delete;

  int Attach(struct udp_sock* socket);

  // Marks an address as a phone of `user`: what is sent there is wrapped for that user.
  void RememberWrappedPeer(const struct sa& peer, const std::string& user);
  std::optional<std::string> WrappedUserOf(const struct sa& peer) const;

  // Turns a received datagram into the plain SIP text libre should parse; nothing when it
  // must be dropped. Updates the peer table. Exposed for the fuzz target.
  std::optional<std::string> Receive(const struct sa& source, std::string_view datagram);

 private:
  struct Attachment {
    SipWireHelper* owner = nullptr;
    struct udp_sock* socket = nullptr;
    struct udp_helper* helper = nullptr;
  };

  static bool OnSend(int* err, struct sa* dst, struct mbuf* mb, void* arg);
  static bool OnReceive(struct sa* src, struct mbuf* mb, void* arg);

  KeyLookup keys_;
  std::map<std::string, std::string> wrapped_peers_;
  std::vector<std::unique_ptr<Attachment>> attachments_;
};

// "ip:port" text of an address, for logs and lookups.
std::string AddressText(const struct sa& address);

}  // namespace tellaro::service
