// A raw-UDP SIP client for the service tests: it writes SIP text by hand and, given a key,
// wraps and enciphers every message as a phone in wire mode does.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tellaro::service::testing {

struct SipMessage {
  std::string start_line;
  int status = 0;  // 0 for requests
  std::string reason;
  std::string method;  // empty for responses
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  bool wrapped = false;

  // First header of that name (case-insensitive), empty when absent.
  std::string header(const std::string& name) const;
  // Value of `parameter` inside the first header `name`, e.g. nonce in WWW-Authenticate.
  std::string header_parameter(const std::string& name, const std::string& parameter) const;
};

std::optional<SipMessage> parse_sip(const std::string& text);

class UdpSocket {
 public:
  UdpSocket();
  ~UdpSocket();
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;

  std::uint16_t port() const { return port_; }
  void send_to(std::uint16_t port, const std::vector<std::uint8_t>& bytes) const;
  // One datagram, or nothing after `timeout`; `from_port` gets its source port.
  std::optional<std::vector<std::uint8_t>> receive(std::chrono::milliseconds timeout,
                                                   std::uint16_t* from_port = nullptr) const;

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

class SipTestClient {
 public:
  // An empty key sends plain SIP.
  SipTestClient(std::string user, std::string key, std::uint16_t service_port);

  std::uint16_t port() const { return socket_.port(); }
  const std::string& user() const { return user_; }

  void send(const std::string& text);
  void send_raw(const std::vector<std::uint8_t>& bytes) { socket_.send_to(service_port_, bytes); }
  // Next SIP message; unparseable datagrams are skipped.
  std::optional<SipMessage> receive(std::chrono::milliseconds timeout = kWait);

  // A request from this client's user; `extra` is more header lines, each ending in CRLF.
  std::string request(const std::string& method, const std::string& request_uri, const std::string& call_id, int cseq,
                      const std::string& extra = {}, const std::string& body = {},
                      const std::string& to_uri = {}) const;

  // Sends `text` and returns the final response to it; provisional ones go to `provisional`.
  std::optional<SipMessage> transact(const std::string& text, std::vector<SipMessage>* provisional = nullptr);

  // Sends a request; answers a 401 with credentials for `password` once; returns the final answer.
  std::optional<SipMessage> authenticated(const std::string& method, const std::string& request_uri,
                                          const std::string& password, const std::string& extra = {},
                                          const std::string& body = {}, std::vector<SipMessage>* provisional = nullptr,
                                          std::string* call_id_out = nullptr);

  std::string registrar_uri() const;
  std::string contact() const;

  static constexpr std::chrono::milliseconds kWait{10000};

 private:
  std::string user_;
  std::string key_;
  std::uint16_t service_port_;
  UdpSocket socket_;
  int next_branch_ = 1;
  int next_call_ = 1;
};

// An Authorization header line for a digest challenge (no qop).
std::string digest_authorization(const std::string& user, const std::string& password, const std::string& realm,
                                 const std::string& nonce, const std::string& method, const std::string& uri);

// SDP offering PCMU and telephone events at 127.0.0.1:`port`.
std::string test_offer(std::uint16_t port);

// The port of the audio stream an SDP body names, 0 when it names none.
std::uint16_t AudioPort(const std::string& sdp);

// The URI inside a Contact (or To/From) value, without the angle brackets and what follows them.
std::string UriOf(const std::string& contact);

}  // namespace tellaro::service::testing
