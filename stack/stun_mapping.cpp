/*
 * Resolves a STUN server once into a StunClient, which holds libre's shared STUN state, and runs
 * each Binding question as a StunMapping that pairs a libre client transaction with a deadline
 * timer of its own. Answers reach libre through StunClient::Claim after LooksLikeStun has screened
 * the datagram, and libre then calls OnResponse. If the deadline comes first, OnDeadline cancels
 * the transaction instead. Both paths meet in Finish, which stops the timer and hands the result
 * to `done` at most once.
 */
#include "stack/stun_mapping.h"

#include <netdb.h>
#include <re.h>

#include <cerrno>
#include <cstring>

namespace tellaro::stack {

// Defined here so that the header needs no libre timer type.
struct StunMapping::Deadline {
  tmr timer;
};

namespace {

constexpr char kDefaultPort[] = "3478";
constexpr std::uint32_t kMagicCookie = 0x2112A442;
constexpr std::size_t kHeaderSize = 20;
// Retransmissions start early: the server is usually one short hop away,
// and the caller waits for the answer.
constexpr std::uint32_t kFirstRetransmitMs = 100;
constexpr std::uint32_t kSends = 7;

}  // namespace

bool LooksLikeStun(const std::uint8_t* data, std::size_t size) {
  // Fewer than 20 bytes cannot hold a STUN header. The mask keeps the two top bits of the first
  // byte: an RTP packet of version 2 starts with 0x80 and SIP text with a letter such as 'I'
  // (0x49), leaving 0x80 and 0x40, so both are rejected.
  if (size < kHeaderSize || (data[0] & 0xC0) != 0) return false;
  // Bytes 4 to 7 are read in network byte order.
  const std::uint32_t cookie = (std::uint32_t{data[4]} << 24) | (std::uint32_t{data[5]} << 16) |
                               (std::uint32_t{data[6]} << 8) | std::uint32_t{data[7]};
  return cookie == kMagicCookie;
}

Status StunClient::Create(const std::string& server, unsigned timeout_ms, std::unique_ptr<StunClient>* out) {
  std::string host = server;
  std::string port = kDefaultPort;
  // A port is split off only when a colon exists and no ']' appears: "server:3479" gives host
  // "server" and port "3479", while a bracketed string keeps the default port and is passed whole.
  if (const auto colon = server.rfind(':'); colon != std::string::npos && server.find(']') == std::string::npos) {
    host = server.substr(0, colon);
    port = server.substr(colon + 1);
  }
  addrinfo hints{};
  // Only IPv4 addresses are asked for, and only the first result is kept.
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* result = nullptr;
  const int gai = getaddrinfo(host.c_str(), port.c_str(), &hints, &result);
  if (gai != 0)
    return Status(StatusClass::kStun, gai, "cannot resolve STUN server " + server + ": " + gai_strerror(gai));
  std::unique_ptr<StunClient> client(new StunClient());
  client->server_ = std::make_unique<sa>();
  sa_set_sa(client->server_.get(), result->ai_addr);
  freeaddrinfo(result);

  client->timeout_ms_ = timeout_ms;
  // libre's own retransmission schedule runs longer than the caller waits;
  // each question ends at the caller's deadline instead.
  struct stun_conf conf {};
  // libre's retransmission settings: the first resend waits 100 ms, rc and rm derive from kSends,
  // and ti is the caller's timeout.
  conf.rto = kFirstRetransmitMs;
  conf.rc = kSends;
  conf.rm = kSends * 2;
  conf.ti = timeout_ms;
  const int err = stun_alloc(&client->stun_, &conf, nullptr, nullptr);
  // As on a failed lookup, `*out` is left as it was.
  if (err) return Status::FromErrno(err, "cannot start STUN client");
  *out = std::move(client);
  return Status();
}

StunClient::~StunClient() { mem_deref(stun_); }

bool StunClient::Claim(const std::uint8_t* data, std::size_t size) {
  // Screening first avoids copying SIP or RTP datagrams into a buffer.
  if (!LooksLikeStun(data, size)) return false;
  mbuf* mb = mbuf_alloc(size);
  if (!mb) return false;
  bool claimed = false;
  if (mbuf_write_mem(mb, data, size) == 0) {
    // Writing moved the position to the end, and stun_recv must read from the start.
    mb->pos = 0;
    // Counts as claimed only when stun_recv returns 0; otherwise the datagram stays for the
    // socket's own handler.
    claimed = stun_recv(stun_, mb) == 0;
  }
  mem_deref(mb);
  return claimed;
}

Status StunMapping::Start(StunClient& client, udp_sock* sock, Done done, std::unique_ptr<StunMapping>* out) {
  std::unique_ptr<StunMapping> mapping(new StunMapping());
  mapping->done_ = std::move(done);
  mapping->deadline_ = std::make_unique<Deadline>();
  // Initialized before the request so that, if stun_request fails and `mapping` is destroyed on
  // return, the destructor's tmr_cancel works on a valid timer.
  tmr_init(&mapping->deadline_->timer);
  // The raw callback argument stays valid after the unique_ptr moves into `*out`, because the
  // object itself does not move.
  const int err = stun_request(&mapping->transaction_, client.libre_client(), IPPROTO_UDP, sock, &client.server(), 0,
                               STUN_METHOD_BINDING, nullptr, 0, false, &StunMapping::OnResponse, mapping.get(), 0);
  if (err) return Status(StatusClass::kStun, err, std::string("cannot ask the STUN server: ") + std::strerror(err));
  // The deadline starts only once the request is out.
  tmr_start(&mapping->deadline_->timer, client.timeout_ms(), &StunMapping::OnDeadline, mapping.get());
  *out = std::move(mapping);
  return Status();
}

StunMapping::~StunMapping() {
  // Cancelling the timer and dereferencing the transaction stop both callbacks, so neither touches
  // a destroyed object.
  if (deadline_) tmr_cancel(&deadline_->timer);
  mem_deref(transaction_);
}

void StunMapping::OnDeadline(void* arg) {
  auto* self = static_cast<StunMapping*>(arg);
  // Dropped before Finish so that a late answer cannot reach OnResponse. mem_deref returns null,
  // which clears the member.
  self->transaction_ = static_cast<stun_ctrans*>(mem_deref(self->transaction_));
  self->Finish(Status(StatusClass::kStun, ETIMEDOUT, "STUN server did not answer in time"), sa{});
}

void StunMapping::Finish(const Status& status, const sa& mapped) {
  // Needed on the OnResponse path; after OnDeadline the timer has already fired.
  tmr_cancel(&deadline_->timer);
  // `done` may destroy this object: it runs last.
  auto done = std::move(done_);
  if (done) done(status, mapped);
}

void StunMapping::OnResponse(int err, std::uint16_t code, const char* reason, const stun_msg* msg, void* arg) {
  auto* self = static_cast<StunMapping*>(arg);
  // libre frees the transaction once it has answered.
  self->transaction_ = nullptr;
  // Stays zeroed unless an address is found.
  sa mapped{};
  Status status;
  if (err) {
    status = Status(StatusClass::kStun, err, std::string("STUN server did not answer: ") + std::strerror(err));
  } else if (code != 0) {
    status =
        Status(StatusClass::kStun, code, "STUN server refused: " + std::to_string(code) + " " + (reason ? reason : ""));
  } else {
    // XOR-MAPPED-ADDRESS is preferred, and plain MAPPED-ADDRESS is the fallback.
    const stun_attr* attr = stun_msg_attr(msg, STUN_ATTR_XOR_MAPPED_ADDR);
    if (attr) {
      mapped = attr->v.xor_mapped_addr;
    } else if ((attr = stun_msg_attr(msg, STUN_ATTR_MAPPED_ADDR))) {
      mapped = attr->v.mapped_addr;
    } else {
      // Status code 0 here; only the text tells this failure apart.
      status = Status(StatusClass::kStun, 0, "STUN answer without a mapped address");
    }
  }
  self->Finish(status, mapped);
}

}  // namespace tellaro::stack
