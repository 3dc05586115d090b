// Gateway mode: relays phones that speak the wire format to a plain SIP peer (sipp, a PBX) and
// back. SIP is unwrapped towards the peer and wrapped towards the phone; RTP is unscrambled and
// scrambled on its way through relay sockets per call, and RTCP passes them as it is. That is why
// the SDP connection address and audio port are the one thing rewritten besides the wire format.
#pragma once

#include <re.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "account_store.h"

namespace tellaro::service {

class Gateway {
 public:
  Gateway(AccountStore& accounts, std::string bind_address, const struct sa& peer);
  ~Gateway();
  Gateway(const Gateway&) = delete;
  Gateway& operator=(const Gateway&) = delete;

  // Opens the phone-facing sockets; false (with a log entry) on failure.
  bool Start(const std::vector<std::uint16_t>& ports);
  const std::vector<struct sa>& local_addresses() const { return local_addresses_; }

  // What a datagram from a phone becomes on its way to the peer; exposed for the fuzz target.
  // Nothing when it is dropped.
  std::optional<std::string> FromPhone(const struct sa& phone, struct udp_sock* phone_socket,
                                       std::string_view datagram);

 private:
  struct PhoneLeg;
  struct MediaRelay;
  struct PhoneSocket {
    Gateway* owner = nullptr;
    struct udp_sock* socket = nullptr;
  };

  static void OnPhoneDatagram(const struct sa* src, struct mbuf* mb, void* arg);
  static void OnPeerDatagram(const struct sa* src, struct mbuf* mb, void* arg);
  static void OnRelayPhoneSide(const struct sa* src, struct mbuf* mb, void* arg);
  static void OnRelayPeerSide(const struct sa* src, struct mbuf* mb, void* arg);
  static void OnRelayPhoneRtcp(const struct sa* src, struct mbuf* mb, void* arg);
  static void OnRelayPeerRtcp(const struct sa* src, struct mbuf* mb, void* arg);
  static void RelayRtp(MediaRelay& relay, bool towards_peer, const struct sa& src, struct mbuf* mb);
  static void RelayRtcp(MediaRelay& relay, bool towards_peer, const struct sa& src, struct mbuf* mb);

  PhoneLeg* LegFor(const struct sa& phone, struct udp_sock* phone_socket);
  MediaRelay* RelayFor(const std::string& call_id);
  // Points the SDP of a message at the relay and notes where the sender wants its media.
  std::optional<std::string> RouteMedia(std::string_view text, bool towards_peer);
  // Keeps the gateway in the path of answers and of a dialog's later requests, which otherwise
  // would go straight to the other side in the wrong form, as a SIP proxy does: a request gets
  // the gateway's Via and loses the Route entries naming the gateway, a dialog-creating INVITE
  // gets one Record-Route entry for each face of the gateway, and an answer loses the Via that
  // its request got here.
  static std::string RouteSignalling(const std::string& text, const PhoneLeg& leg, bool towards_peer);
  // Keeps a registrar's later requests for the phone coming through the gateway: a REGISTER
  // gets a Path entry naming the gateway's face for the phone, and its Contact is replaced by
  // that face too, for registrars that ignore Path. The phone's own Contact is kept in `leg`.
  static std::string RegisterThroughGateway(const std::string& text, PhoneLeg& leg);
  // The phone's own Contact back in place of the gateway's: in the Request-URI of a request for
  // the phone and in the bindings an answer to a REGISTER lists.
  static std::string RestorePhoneContact(const std::string& text, const PhoneLeg& leg);
  // A request with Max-Forwards decreased (70 added when it had none); nothing when it may not
  // be forwarded any more, and then `refusal` holds the 483 to send back.
  static std::optional<std::string> CountHop(const std::string& text, std::string& refusal);
  void SendToPhone(const PhoneLeg& leg, const std::string& text);

  AccountStore& accounts_;
  std::string bind_address_;
  struct sa peer_ {};
  std::vector<std::unique_ptr<PhoneSocket>> phone_sockets_;
  std::vector<struct sa> local_addresses_;
  std::map<std::string, std::unique_ptr<PhoneLeg>> legs_;
  std::map<std::string, std::unique_ptr<MediaRelay>> relays_;
};

}  // namespace tellaro::service
