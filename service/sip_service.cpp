/*
 * Runs the SIP side of the service on libre's main loop. Start creates the stack, opens a UDP
 * transport per port and attaches each one to the wire helper. It then installs OnRequest for
 * REGISTER and out-of-dialog OPTIONS, and OnInvite for new sessions. Requests are matched to
 * accounts by their From user and checked by Admit. Calls live in calls_ until RemoveCall moves
 * them to finished_calls_, which a zero-delay timer empties.
 */
#include "sip_service.h"

#include <tellaro/service_config.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "log.h"
#include "money.h"
#include "test_call.h"
#include "test_numbers.h"
#include "udp_transport_capture.h"

namespace tellaro::service {
namespace {

constexpr const char* kRealm = "tellaro";
constexpr const char* kSoftware = "tellaro-service (test tool)";

// A pl is not null-terminated, so its length is copied explicitly.
std::string TextOf(const struct pl& value) { return std::string(value.p != nullptr ? value.p : "", value.l); }

}  // namespace

// The password lookup reads accounts_ on each use, so later account changes apply, and an unknown
// user gets nothing. By declaration order, accounts_ is initialised before wire_.
SipService::SipService(ServiceOptions options, AccountStore& accounts)
    : options_(std::move(options)),
      accounts_(accounts),
      wire_([this](std::string_view user) -> std::optional<std::string> {
        const Account* account = accounts_.Find(user);
        if (account == nullptr) {
          return std::nullopt;
        }
        return account->password;
      }),
      auth_(kRealm),
      registrar_(*this) {
  tmr_init(&reaper_);
}

// The timer is cancelled first so its callback cannot reach a destroyed service. The stack objects
// are then released in reverse order of creation.
SipService::~SipService() {
  tmr_cancel(&reaper_);
  calls_.clear();
  finished_calls_.clear();
  mem_deref(session_socket_);
  mem_deref(listener_);
  mem_deref(sip_);
}

bool SipService::Start() {
  // OnExit runs once the stack has closed after sip_close, and it stops the main loop.
  int err = sip_alloc(&sip_, nullptr, 32, 32, 32, kSoftware, &SipService::OnExit, this);
  if (err != 0) {
    Logf("cannot start the SIP stack: %s", std::strerror(err));
    return false;
  }
  // Without configured ports, only the build's registrar port is used. The bound address is read
  // back, so local_addresses_ holds the ports really in use, in the given order.
  std::vector<std::uint16_t> ports = options_.ports;
  if (ports.empty()) {
    ports.push_back(static_cast<std::uint16_t>(kRegistrarPort));
  }
  for (const std::uint16_t port : ports) {
    struct sa local {};
    err = sa_set_str(&local, options_.bind_address.c_str(), port);
    struct udp_sock* socket = nullptr;
    if (err == 0) {
      err = AddUdpTransport(sip_, local, socket);
    }
    if (err == 0) {
      err = wire_.Attach(socket);
    }
    if (err == 0) {
      err = udp_local_get(socket, &local);
    }
    // One failing port fails Start, so the service never runs on only some of its ports.
    if (err != 0) {
      Logf("cannot listen on %s port %u: %s", options_.bind_address.c_str(), port, std::strerror(err));
      return false;
    }
    local_addresses_.push_back(local);
  }
  // OnRequest takes REGISTER and OPTIONS without a To tag. It returns false for everything else,
  // leaving those requests to other handlers such as the session socket.
  err = sip_listen(&listener_, sip_, true, &SipService::OnRequest, this);
  if (err == 0) {
    err = sipsess_listen(&session_socket_, sip_, 32, &SipService::OnInvite, this);
  }
  if (err != 0) {
    Logf("cannot listen for SIP requests: %s", std::strerror(err));
    return false;
  }
  return true;
}

void SipService::ShutDown() {
  // Calls still open are charged before their sessions are released (which sends BYE).
  std::vector<TestCall*> open;
  // The pointers are copied first so the loop does not rely on calls_ staying unchanged while
  // calls finish.
  for (const auto& call : calls_) {
    open.push_back(call.get());
  }
  for (TestCall* call : open) {
    call->Finish("service shutting down");
  }
  calls_.clear();
  finished_calls_.clear();
  sipsess_close_all(session_socket_);
  // false lets pending transactions complete; OnExit then ends the main loop.
  sip_close(sip_, false);
}

std::string SipService::LocalUri(const std::string& user) const {
  char text[128];
  re_snprintf(text, sizeof text, "sip:%s@%J", user.c_str(), &local_addresses_.front());
  return text;
}

// Missing credentials or a stale nonce get a 401 with a new challenge, so the client can retry.
// Wrong credentials get a final 403. When this returns false, the reply has already been sent.
bool SipService::Admit(const struct sip_msg* msg, const Account& account) {
  const DigestAuth::Verdict verdict = auth_.Check(msg, account.name, account.password);
  switch (verdict) {
    case DigestAuth::Verdict::kOk: return true;
    case DigestAuth::Verdict::kMissing:
    case DigestAuth::Verdict::kStale: {
      const std::string challenge = auth_.Challenge(verdict == DigestAuth::Verdict::kStale);
      sip_replyf(sip_, msg, 401, "Unauthorized", "%sContent-Length: 0\r\n\r\n", challenge.c_str());
      return false;
    }
    case DigestAuth::Verdict::kWrong:
      Logf("%s of account %s refused: wrong credentials", TextOf(msg->met).c_str(), account.name.c_str());
      sip_reply(sip_, msg, 403, "Forbidden");
      return false;
  }
  return false;
}

// The cost is started minutes times the price, and the balance stops at zero. e.g. 2 minutes at 10
// cents cost 20, which takes a 15-cent balance to 0, not -5. A failed save is only logged.
void SipService::Charge(const std::string& name, std::int64_t connected_seconds) {
  Account* account = accounts_.Find(name);
  if (account == nullptr) {
    return;
  }
  const std::int64_t minutes = StartedMinutes(connected_seconds);
  const std::int64_t cost = minutes * options_.minute_price_cents;
  account->balance_cents = std::max<std::int64_t>(0, account->balance_cents - cost);
  Logf("account %s charged %s for %lld started minute(s); balance %s", name.c_str(), FormatAmount(cost).c_str(),
       static_cast<long long>(minutes), FormatAmount(account->balance_cents).c_str());
  std::string error;
  if (!accounts_.Save(error)) {
    Logf("balance not saved: %s", error.c_str());
  }
}

void SipService::AddCall(std::unique_ptr<TestCall> call) { calls_.push_back(std::move(call)); }

// A pointer not in calls_ is ignored. splice keeps the call alive. The zero-delay timer fires on a
// later loop pass and frees all finished calls at once; each removal restarts it.
void SipService::RemoveCall(TestCall* call) {
  const auto found = std::find_if(calls_.begin(), calls_.end(), [call](const auto& c) { return c.get() == call; });
  if (found == calls_.end()) {
    return;
  }
  // Deleted from the main loop, not from inside the libre callback that ended it.
  finished_calls_.splice(finished_calls_.end(), calls_, found);
  tmr_start(
      &reaper_, 0, [](void* arg) { static_cast<SipService*>(arg)->finished_calls_.clear(); }, this);
}

bool SipService::OnRequest(const struct sip_msg* msg, void* arg) {
  auto* self = static_cast<SipService*>(arg);
  if (pl_strcmp(&msg->met, "REGISTER") == 0) {
    self->registrar_.Handle(msg);
    return true;
  }
  if (pl_strcmp(&msg->met, "OPTIONS") == 0 && !pl_isset(&msg->to.tag)) {
    self->AnswerOptions(msg);
    return true;
  }
  return false;
}

// Only OPTIONS to user queryaccount is a balance query. It is answered for the From user, with the
// amount as the reason phrase of the 200. Credentials are asked for only when challenge_balance is
// set.
void SipService::AnswerOptions(const struct sip_msg* msg) {
  if (pl_strcmp(&msg->uri.user, "queryaccount") != 0) {
    sip_replyf(sip_, msg, 200, "OK", "Allow: INVITE, ACK, BYE, CANCEL, OPTIONS, REGISTER\r\nContent-Length: 0\r\n\r\n");
    return;
  }
  const std::string user = TextOf(msg->from.uri.user);
  const Account* account = accounts_.Find(user);
  if (account == nullptr) {
    Logf("balance query for unknown account '%s'", Printable(user).c_str());
    sip_reply(sip_, msg, 404, "Not Found");
    return;
  }
  if (account->challenge_balance && !Admit(msg, *account)) {
    return;
  }
  const std::string balance = FormatAmount(account->balance_cents);
  sip_reply(sip_, msg, 200, balance.c_str());
}

// Checks run in order: a known From user (else 403), then Admit, then a positive balance (else
// 402). After that the request-URI user is classified and TestCall::Answer takes the call.
void SipService::OnInvite(const struct sip_msg* msg, void* arg) {
  auto* self = static_cast<SipService*>(arg);
  const std::string user = TextOf(msg->from.uri.user);
  const Account* account = self->accounts_.Find(user);
  if (account == nullptr) {
    Logf("call from unknown account '%s' refused", Printable(user).c_str());
    sip_treply(nullptr, self->sip_, msg, 403, "Forbidden");
    return;
  }
  if (!self->Admit(msg, *account)) {
    return;
  }
  if (account->balance_cents <= 0) {
    sip_treply(nullptr, self->sip_, msg, 402, "Payment Required");
    return;
  }
  TestCall::Answer(*self, msg, *account, ClassifyNumber(TextOf(msg->uri.user)));
}

void SipService::OnExit(void*) { re_cancel(); }

}  // namespace tellaro::service
