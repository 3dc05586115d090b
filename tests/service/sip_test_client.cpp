/*
 * Builds, sends and parses SIP over a loopback UDP socket for the service tests. UdpSocket binds a
 * system-chosen loopback port and moves single datagrams. SipTestClient writes requests as text,
 * wraps them through WrapSip when it has a key, and on receipt unwraps any datagram IsWrappedSip
 * recognises before parse_sip turns it into a SipMessage. transact matches responses to a request
 * by CSeq and Call-ID, and authenticated builds on it to retry once with a digest Authorization
 * after a 401. Free helpers compute that header, write an SDP offer, and pull ports and URIs out
 * of text.
 */
#include "sip_test_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <re.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include "service/wire_codec.h"

namespace tellaro::service::testing {
namespace {

// Strips spaces and tabs at both ends; parse_sip applies it to header names and values.
std::string trim(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
    text.pop_back();
  }
  std::size_t start = 0;
  while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) {
    ++start;
  }
  return text.substr(start);
}

}  // namespace

// Linear scan in header order, so with repeated headers the first one wins; an absent header and
// an empty one both give "".
std::string SipMessage::header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (strcasecmp(key.c_str(), name.c_str()) == 0) {
      return value;
    }
  }
  return {};
}

std::string SipMessage::header_parameter(const std::string& name, const std::string& parameter) const {
  const std::string value = header(name);
  // Takes the first occurrence of "parameter=" anywhere in the header value.
  const std::size_t at = value.find(parameter + "=");
  if (at == std::string::npos) {
    return {};
  }
  std::size_t start = at + parameter.size() + 1;
  // A quoted value runs to the next quote; an unquoted one stops at a comma, semicolon, '>' or
  // space. With `Digest realm="r1", nonce=abc;x`, realm gives r1 and nonce gives abc.
  if (start < value.size() && value[start] == '"') {
    const std::size_t end = value.find('"', start + 1);
    return value.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
  }
  const std::size_t end = value.find_first_of(",;> ", start);
  return value.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::optional<SipMessage> parse_sip(const std::string& text) {
  // Without the blank line that ends the header block the text is rejected; the body is everything
  // after it, and Content-Length is not consulted.
  const std::size_t head_end = text.find("\r\n\r\n");
  if (head_end == std::string::npos) {
    return std::nullopt;
  }
  SipMessage message;
  message.body = text.substr(head_end + 4);
  std::size_t line_start = 0;
  bool first = true;
  while (line_start < head_end) {
    std::size_t line_end = text.find("\r\n", line_start);
    // The end of each line is clamped to the end of the header block, so no line reaches into the
    // body.
    if (line_end == std::string::npos || line_end > head_end) {
      line_end = head_end;
    }
    const std::string line = text.substr(line_start, line_end - line_start);
    line_start = line_end + 2;
    if (first) {
      first = false;
      message.start_line = line;
      // For "SIP/2.0 401 Unauthorized", atoi at offset 8 gives 401 and the text after the next
      // space gives the reason; a request keeps only the text before its first space as the
      // method.
      if (line.starts_with("SIP/2.0 ")) {
        message.status = std::atoi(line.c_str() + 8);
        const std::size_t space = line.find(' ', 8);
        message.reason = space == std::string::npos ? std::string() : line.substr(space + 1);
      } else {
        message.method = line.substr(0, line.find(' '));
      }
      continue;
    }
    const std::size_t colon = line.find(':');
    // Lines without a colon are dropped; repeated headers are all kept in their original order.
    if (colon != std::string::npos) {
      message.headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
    }
  }
  return message;
}

UdpSocket::UdpSocket() {
  // Binding with the zero port from value-initialisation lets the system choose; getsockname then
  // reads the chosen port back.
  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t size = sizeof address;
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
  port_ = ntohs(address.sin_port);
}

UdpSocket::~UdpSocket() { ::close(fd_); }

// The destination is always the loopback address; only the port varies.
void UdpSocket::send_to(std::uint16_t port, const std::vector<std::uint8_t>& bytes) const {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&address), sizeof address);
}

std::optional<std::vector<std::uint8_t>> UdpSocket::receive(std::chrono::milliseconds timeout,
                                                            std::uint16_t* from_port) const {
  pollfd poll_fd{fd_, POLLIN, 0};
  // Returns nothing on timeout or poll error; a zero timeout only checks what is already queued.
  if (::poll(&poll_fd, 1, static_cast<int>(timeout.count())) <= 0) {
    return std::nullopt;
  }
  // 65536 bytes covers any UDP datagram; the vector is then shrunk to the length received.
  std::vector<std::uint8_t> bytes(65536);
  sockaddr_in from{};
  socklen_t size = sizeof from;
  const ssize_t got = ::recvfrom(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&from), &size);
  if (got < 0) {
    return std::nullopt;
  }
  bytes.resize(static_cast<std::size_t>(got));
  if (from_port != nullptr) {
    *from_port = ntohs(from.sin_port);
  }
  return bytes;
}

SipTestClient::SipTestClient(std::string user, std::string key, std::uint16_t service_port)
    : user_(std::move(user)), key_(std::move(key)), service_port_(service_port) {}

void SipTestClient::send(const std::string& text) {
  // An empty key sends the text unwrapped; if WrapSip yields nothing, no datagram is sent at all.
  if (key_.empty()) {
    socket_.send_to(service_port_, std::vector<std::uint8_t>(text.begin(), text.end()));
    return;
  }
  const auto wrapped = WrapSip(user_, key_, text);
  if (wrapped) {
    socket_.send_to(service_port_, *wrapped);
  }
}

std::optional<SipMessage> SipTestClient::receive(std::chrono::milliseconds timeout) {
  // One deadline covers every skipped datagram: each retry gets only the time left, not a fresh
  // timeout.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      return std::nullopt;
    }
    const auto bytes = socket_.receive(left);
    if (!bytes) {
      return std::nullopt;
    }
    // Wrapping is detected per datagram, so plain replies still reach a keyed client; a failed
    // unwrap or unparseable text is skipped.
    const bool wrapped = IsWrappedSip(*bytes);
    std::optional<std::string> text;
    if (wrapped) {
      text = UnwrapSip(*bytes, key_);
    } else {
      text = std::string(bytes->begin(), bytes->end());
    }
    if (!text) {
      continue;
    }
    auto message = parse_sip(*text);
    if (message) {
      message->wrapped = wrapped;
      return message;
    }
  }
}

std::string SipTestClient::registrar_uri() const { return "sip:127.0.0.1:" + std::to_string(service_port_); }

// Uses the client's own socket port, where replies are expected.
std::string SipTestClient::contact() const { return "<sip:" + user_ + "@127.0.0.1:" + std::to_string(port()) + ">"; }

std::string SipTestClient::request(const std::string& method, const std::string& request_uri,
                                   const std::string& call_id, int cseq, const std::string& extra,
                                   const std::string& body, const std::string& to_uri) const {
  // From names the service's port; To is to_uri when given, otherwise From for REGISTER and the
  // bracketed request URI for anything else.
  const std::string from = "<sip:" + user_ + "@127.0.0.1:" + std::to_string(service_port_) + ">";
  const std::string to = to_uri.empty() ? (method == "REGISTER" ? from : "<" + request_uri + ">") : to_uri;
  std::string text = method + " " + request_uri + " SIP/2.0\r\n";
  // The branch combines call id, CSeq and method, so each transaction differs: call u-4000-1, CSeq
  // 2, INVITE gives branch z9hG4bKu-4000-1-2-INVITE.
  text += "Via: SIP/2.0/UDP 127.0.0.1:" + std::to_string(port()) + ";branch=z9hG4bK" + call_id + "-" +
          std::to_string(cseq) + "-" + method + ";rport\r\n";
  text += "From: " + from + ";tag=" + call_id + "-from\r\n";
  text += "To: " + to + "\r\n";
  text += "Call-ID: " + call_id + "\r\n";
  text += "CSeq: " + std::to_string(cseq) + " " + method + "\r\n";
  text += "Max-Forwards: 70\r\n";
  text += "Contact: " + contact() + "\r\n";
  text += extra;
  if (!body.empty()) {
    text += "Content-Type: application/sdp\r\n";
  }
  // Content-Type appears only with a body; Content-Length is the body's byte count, and the blank
  // line closes the headers.
  text += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  return text;
}

std::optional<SipMessage> SipTestClient::transact(const std::string& text, std::vector<SipMessage>* provisional) {
  // The client parses its own request to learn the CSeq and Call-ID that responses must echo.
  const auto sent = parse_sip(text);
  send(text);
  while (true) {
    auto message = receive();
    if (!message) {
      return std::nullopt;
    }
    // Requests (status 0) and responses to other transactions are ignored while waiting.
    if (message->status == 0 || message->header("CSeq") != sent->header("CSeq") ||
        message->header("Call-ID") != sent->header("Call-ID")) {
      continue;
    }
    // 1xx responses are collected and waiting continues; the first response of 200 or above is
    // returned. Each receive gets the full kWait.
    if (message->status < 200) {
      if (provisional != nullptr) {
        provisional->push_back(*message);
      }
      continue;
    }
    return message;
  }
}

std::optional<SipMessage> SipTestClient::authenticated(const std::string& method, const std::string& request_uri,
                                                       const std::string& password, const std::string& extra,
                                                       const std::string& body, std::vector<SipMessage>* provisional,
                                                       std::string* call_id_out) {
  // The Call-ID is user, local port and a per-client counter, for example alice-4000-1, so
  // successive calls from one client differ.
  const std::string call_id = user_ + "-" + std::to_string(port()) + "-" + std::to_string(next_call_++);
  if (call_id_out != nullptr) {
    *call_id_out = call_id;
  }
  auto answer = transact(request(method, request_uri, call_id, 1, extra, body), provisional);
  // No answer, or any answer other than 401, is returned unchanged.
  if (!answer || answer->status != 401) {
    return answer;
  }
  if (method == "INVITE") {
    // A 401 to an INVITE is a final response that SIP requires to be acknowledged, so an ACK with
    // the same Call-ID and CSeq 1 goes out before the retry.
    send(request("ACK", request_uri, call_id, 1));
  }
  const std::string authorization =
      digest_authorization(user_, password, answer->header_parameter("WWW-Authenticate", "realm"),
                           answer->header_parameter("WWW-Authenticate", "nonce"), method, request_uri);
  // The retry keeps the Call-ID, raises CSeq to 2 and appends the Authorization line; a second 401
  // is simply returned.
  return transact(request(method, request_uri, call_id, 2, extra + authorization, body), provisional);
}

std::string digest_authorization(const std::string& user, const std::string& password, const std::string& realm,
                                 const std::string& nonce, const std::string& method, const std::string& uri) {
  uint8_t ha1[MD5_SIZE];
  uint8_t ha2[MD5_SIZE];
  uint8_t response[MD5_SIZE];
  // Digest without qop: HA1 is MD5 of user:realm:password, HA2 is MD5 of method:uri, and the
  // response is MD5 of hex(HA1):nonce:hex(HA2).
  md5_printf(ha1, "%s:%s:%s", user.c_str(), realm.c_str(), password.c_str());
  md5_printf(ha2, "%s:%s", method.c_str(), uri.c_str());
  md5_printf(response, "%w:%s:%w", ha1, sizeof ha1, nonce.c_str(), ha2, sizeof ha2);
  // 32 hex digits for the 16-byte digest plus the terminator.
  char hex[2 * MD5_SIZE + 1];
  re_snprintf(hex, sizeof hex, "%w", response, sizeof response);
  return "Authorization: Digest username=\"" + user + "\", realm=\"" + realm + "\", nonce=\"" + nonce + "\", uri=\"" +
         uri + "\", response=\"" + hex + "\", algorithm=MD5\r\n";
}

std::string test_offer(std::uint16_t port) {
  // Offers payload 0 as PCMU and payload 101 as telephone-event, with events 0 to 15.
  return "v=0\r\no=test 1 1 IN IP4 127.0.0.1\r\ns=test\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
         "m=audio " +
         std::to_string(port) +
         " RTP/AVP 0 101\r\n"
         "a=rtpmap:0 PCMU/8000\r\na=rtpmap:101 telephone-event/8000\r\na=fmtp:101 0-15\r\na=sendrecv\r\n";
}

std::uint16_t AudioPort(const std::string& sdp) {
  const std::size_t at = sdp.find("m=audio ");
  // stoi reads the digits after "m=audio " and stops at the next space: "m=audio 40000 RTP/AVP 0"
  // gives 40000.
  return at == std::string::npos ? 0 : static_cast<std::uint16_t>(std::stoi(sdp.substr(at + 8)));
}

std::string UriOf(const std::string& contact) {
  const std::size_t open = contact.find('<');
  const std::size_t close = contact.find('>');
  // Text without '<' comes back whole; "<sip:a@h>;tag=x" gives "sip:a@h".
  return open == std::string::npos ? contact : contact.substr(open + 1, close - open - 1);
}

}  // namespace tellaro::service::testing
