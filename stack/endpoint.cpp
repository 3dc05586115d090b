/*
 * Endpoint's entry points take the event loop's lock and forward to Impl. Impl owns the DNS
 * client, the SIP instance and its listeners, the SIP transport, the optional STUN client, and the
 * accounts, calls and pending requests. Init must come first: it opens the log, the STUN client
 * and the loop, picks the local address and nameservers, and builds the SIP stack, undoing
 * everything if a step fails. AddUdpTransport binds the SIP socket and then learns its public
 * address through STUN. With STUN configured, outgoing Contact headers are rewritten to that
 * address. Destroy tears everything down in two locked phases, with a wait between them for the
 * SIP stack to report its exit.
 */
#include "stack/endpoint.h"

#include <netdb.h>

#include <chrono>
#include <mutex>

#include "stack/endpoint_impl.h"
#include "stack/codecs/library_codecs.h"
#include "stack/g711_codec.h"

namespace tellaro::stack {

namespace {

// Size of the hash tables passed to sip_alloc and sipsess_listen.
constexpr std::uint32_t kHashSize = 32;
// A link coming up announces itself, its addresses and its routes within a
// few hundred milliseconds; acting once on the whole is enough.
constexpr unsigned kNetworkSettleMs = 300;
// How long one STUN question may take, retries included. A working server
// answers within a round trip; waiting longer only delays start-up and
// calls behind a server that is gone.
constexpr unsigned kStunTimeoutMs = 1500;
// Longest time Destroy waits, without the loop lock, for the SIP stack to report its exit after
// the graceful close.
constexpr auto kUnregisterWait = std::chrono::milliseconds(1000);
constexpr char kSender[] = "stack";

// Guards g_creation_hook. Create copies the hook under this mutex and calls it only after
// releasing the lock, so a hook may itself call SetCreationHook.
std::mutex g_hook_mutex;
std::function<void()> g_creation_hook;

}  // namespace

std::string FormatAddress(const sa& address, bool with_port) {
  char text[64];
  // %J prints the address with its port and %j prints it without one.
  re_snprintf(text, sizeof text, with_port ? "%J" : "%j", &address);
  return text;
}

// ---- Endpoint: every entry point takes the loop lock and forwards.

std::unique_ptr<Endpoint> Endpoint::Create(Status* status) {
  std::function<void()> hook;
  {
    std::lock_guard lock(g_hook_mutex);
    hook = g_creation_hook;
  }
  if (hook) hook();
  std::unique_ptr<Endpoint> endpoint(new Endpoint());
  *status = Status();
  return endpoint;
}

void Endpoint::SetCreationHook(std::function<void()> hook) {
  std::lock_guard lock(g_hook_mutex);
  g_creation_hook = std::move(hook);
}

Endpoint::Lock::Lock(Endpoint* endpoint) {
  // Takes the loop lock only if the endpoint, its Impl and a loop all exist; otherwise it holds
  // nothing.
  if (endpoint && endpoint->impl_ && endpoint->impl_->loop()) lock_ = std::make_unique<LoopLock>(*endpoint->impl_->loop());
}

Endpoint::Lock::~Lock() = default;

// G.711 μ-law and A-law are registered first, then the library codecs in the order
// MakeLibraryCodecs lists them.
Endpoint::Endpoint() : impl_(std::make_shared<Impl>(log_, codecs_)) {
  codecs_.Register(MakePcmuCodec());
  codecs_.Register(MakePcmaCodec());
  for (auto& codec : MakeLibraryCodecs()) codecs_.Register(std::move(codec));
}

// Destroy returns at once if the endpoint was never initialised or is already destroyed, so this
// destructor is always safe to reach.
Endpoint::~Endpoint() { Destroy(); }

// Returns Invalid before Init; otherwise it holds the loop lock while the wrapped Impl call runs.
// It can only be used in members that return Status.
#define TELLARO_LOCKED(expr)                                                    \
  do {                                                                          \
    if (!impl_->loop()) return Status::Invalid("endpoint not initialised");     \
    LoopLock lock(*impl_->loop());                                              \
    return (expr);                                                              \
  } while (0)

Status Endpoint::Init(const EndpointConfig& config) { return impl_->Init(config); }

Status Endpoint::AddUdpTransport(std::uint16_t port, std::uint16_t* bound_port) {
  if (!impl_->loop()) return Status::Invalid("endpoint not initialised");
  {
    LoopLock lock(*impl_->loop());
    const Status status = impl_->AddUdpTransport(port, bound_port);
    if (!status.ok()) return status;
  }
  // Called after the lock block has ended. LearnPublicSipAddress takes the loop lock itself only
  // while it starts and releases the mapping, and in between it waits for an answer that the loop
  // thread has to deliver.
  return impl_->LearnPublicSipAddress();
}

Status Endpoint::SetMediaPortStart(std::uint16_t port) {
  if (!impl_->loop()) return Status::Invalid("endpoint not initialised");
  LoopLock lock(*impl_->loop());
  // The port is tried now, so a port that cannot be opened shows at start-up, not at the first call.
  const Status status = impl_->CheckMediaPorts(port);
  // The start port changes only if the check passed.
  if (status.ok()) impl_->media_port_start = port;
  return status;
}

Status Endpoint::Start() {
  // Start only confirms that Init has run; Init already did the setup work.
  if (!impl_->loop()) return Status::Invalid("endpoint not initialised");
  return Status();
}

void Endpoint::Destroy() { impl_->Destroy(); }

void Endpoint::SetSipHooks(DatagramHooks hooks) {
  if (!impl_->loop()) return;
  LoopLock lock(*impl_->loop());
  impl_->SetSipHooks(std::move(hooks));
}

void Endpoint::SetMediaHooks(MediaHooks hooks) {
  if (!impl_->loop()) return;
  LoopLock lock(*impl_->loop());
  impl_->SetMediaHooks(std::move(hooks));
}

std::uint16_t Endpoint::sip_port() const {
  // Reports 0 before Init, and also before a transport is bound.
  if (!impl_->loop()) return 0;
  LoopLock lock(*impl_->loop());
  return impl_->sip_port;
}

Status Endpoint::AddAccount(const AccountConfig& config, AccountId* id) { TELLARO_LOCKED(impl_->AddAccount(config, id)); }
Status Endpoint::DeleteAccount(AccountId id) { TELLARO_LOCKED(impl_->DeleteAccount(id)); }
Status Endpoint::GetAccountInfo(AccountId id, AccountInfo* info) { TELLARO_LOCKED(impl_->GetAccountInfo(id, info)); }

Status Endpoint::MakeCall(AccountId account, const std::string& uri, void* user_data, CallId* id) {
  TELLARO_LOCKED(impl_->MakeCall(account, uri, user_data, id));
}
Status Endpoint::AnswerCall(CallId id, int code) { TELLARO_LOCKED(impl_->AnswerCall(id, code)); }
Status Endpoint::HangupCall(CallId id) { TELLARO_LOCKED(impl_->HangupCall(id)); }
Status Endpoint::SetHold(CallId id) { TELLARO_LOCKED(impl_->ChangeHold(id, true)); }
// unhold true resumes the call (ChangeHold with false); unhold false puts it on hold again.
Status Endpoint::Reinvite(CallId id, bool unhold) { TELLARO_LOCKED(impl_->ChangeHold(id, !unhold)); }
Status Endpoint::DialDtmf(CallId id, const std::string& digits) { TELLARO_LOCKED(impl_->DialDtmf(id, digits)); }
Status Endpoint::GetCallInfo(CallId id, CallInfo* info) { TELLARO_LOCKED(impl_->GetCallInfo(id, info)); }
Status Endpoint::GetCallReceiveStats(CallId id, ReceiveStats* stats) {
  TELLARO_LOCKED(impl_->GetCallReceiveStats(id, stats));
}
Status Endpoint::SetCallUserData(CallId id, void* user_data) { TELLARO_LOCKED(impl_->SetCallUserData(id, user_data)); }

std::shared_ptr<MediaPort> Endpoint::CallAudio(CallId id) {
  if (!impl_->loop()) return nullptr;
  LoopLock lock(*impl_->loop());
  return impl_->CallAudio(id);
}

std::string Endpoint::TakeReceivedDtmf(CallId id) {
  if (!impl_->loop()) return {};
  LoopLock lock(*impl_->loop());
  return impl_->TakeReceivedDtmf(id);
}

Status Endpoint::SendRequest(AccountId account, const std::string& method, const std::string& target_uri,
                             std::function<void(const RequestResult&)> on_complete) {
  TELLARO_LOCKED(impl_->SendRequest(account, method, target_uri, std::move(on_complete)));
}

#undef TELLARO_LOCKED

// ---- Life cycle and transport.

Endpoint::Impl::~Impl() = default;

Status Endpoint::Impl::Init(const EndpointConfig& config) {
  // loop_ is set only at the very end of Init, so Init runs once successfully but can be retried
  // after a failure.
  if (loop_) return Status::Invalid("endpoint already initialised");
  if (config.max_calls == 0) return Status::Invalid("max_calls must be at least 1");
  Status status = log_.Open(config.log_file, config.log_level);
  if (!status.ok()) return status;
  std::unique_ptr<StunClient> stun;
  // An empty server name means no STUN. A server that is named but unusable makes Init fail.
  if (!config.stun_server.empty()) {
    status = StunClient::Create(config.stun_server, kStunTimeoutMs, &stun);
    if (!status.ok()) {
      log_.PrintError(kSender, "STUN server unusable", status);
      return status;
    }
  }
  auto loop = EventLoop::Acquire(&status);
  if (!loop) return status;
  LoopLock lock(*loop);
  config_ = config;
  stun_ = std::move(stun);
  // Until the caller sets hooks of its own, the Contact rewrite is the only one.
  if (stun_) SetSipHooks({});
  if (config.local_address.empty()) {
    // Without a default IPv4 source address, the loopback address is used.
    if (net_default_source_addr_get(AF_INET, &local_address_) != 0) sa_set_str(&local_address_, "127.0.0.1", 0);
  } else if (sa_set_str(&local_address_, config.local_address.c_str(), 0) != 0) {
    return Status::Invalid("bad local address " + config.local_address);
  }
  // Takes up to 4 system nameservers; if there are none, or reading them fails, it falls back to
  // port 53 on loopback.
  sa nameservers[4];
  std::uint32_t count = 4;
  char domain[64] = "";
  if (dns_srv_get(domain, sizeof domain, nameservers, &count) != 0 || count == 0) {
    sa_set_str(&nameservers[0], "127.0.0.1", 53);
    count = 1;
  }
  // Each step runs only if every earlier one succeeded, so err holds the first failure.
  int err = dnsc_alloc(&dns_, nullptr, nameservers, count);
  if (!err)
    err = sip_alloc(&sip_, dns_, kHashSize, kHashSize, kHashSize,
                    config.user_agent.empty() ? "tellaro" : config.user_agent.c_str(), &Impl::OnSipExit, this);
  // Listeners see requests in the order they were added: re-INVITEs are checked before the
  // session layer takes them.
  if (!err) err = sip_listen(&reinvite_check_, sip_, true, &Impl::OnInDialogInvite, this);
  if (!err) err = sipsess_listen(&sess_sock_, sip_, kHashSize, &Impl::OnIncomingInvite, this);
  if (!err) err = sip_listen(&listener_, sip_, true, &Impl::OnOtherRequest, this);
  // Frees in reverse order. Members never allocated are still null, and each one is set back to
  // what mem_deref returns.
  if (err) {
    listener_ = static_cast<sip_lsnr*>(mem_deref(listener_));
    reinvite_check_ = static_cast<sip_lsnr*>(mem_deref(reinvite_check_));
    sess_sock_ = static_cast<sipsess_sock*>(mem_deref(sess_sock_));
    sip_ = static_cast<struct sip*>(mem_deref(sip_));
    dns_ = static_cast<dnsc*>(mem_deref(dns_));
    return Status::FromErrno(err, "SIP stack initialisation failed");
  }
  sip_set_trace_handler(sip_, &Impl::OnTrace);
  // Without the watch the endpoint still works; it then only notices a
  // changed network when a registration fails and is retried.
  status = NetworkWatch::Start([this] { FollowNetwork(); }, kNetworkSettleMs, &network_watch_);
  if (!status.ok()) log_.PrintError(kSender, "Network changes will go unnoticed", status);
  // Setting loop_ last means a failed Init leaves no loop, and entry points keep reporting the
  // endpoint as not initialised.
  loop_ = std::move(loop);
  log_.Write(3, kSender, "SIP stack initialised");
  return Status();
}

Status Endpoint::Impl::AddUdpTransport(std::uint16_t port, std::uint16_t* bound_port) {
  if (destroyed_) return Status::Invalid("endpoint destroyed");
  // A captured SIP socket marks a transport as already added, so only one UDP transport is
  // allowed.
  if (sip_hook_.socket()) return Status::Invalid("UDP transport already added");
  Status status = BindSipTransport(local_address_, port);
  if (!status.ok()) {
    log_.PrintError(kSender, "Error creating sip transport", status);
    return status;
  }
  if (bound_port) *bound_port = sip_port;
  return Status();
}

// Has the SIP stack add a UDP transport and takes the socket it opens. Outgoing and incoming SIP
// datagrams then pass through sip_hook_, which is also given the STUN client and an observer for
// outgoing packets.
Status Endpoint::Impl::BindSipTransport(const sa& address, std::uint16_t port) {
  sa laddr = address;
  sa_set_port(&laddr, port);
  SipSocketCapture capture;
  const int err = sip_transp_add(sip_, SIP_TRANSP_UDP, &laddr);
  if (err) return Status::FromErrno(err, "cannot bind SIP port " + std::to_string(port));
  Status status = capture.Check();
  if (status.ok()) status = sip_hook_.Attach(capture.socket());
  if (!status.ok()) return status;
  sip_hook_.SetStunClient(stun_.get());
  sip_hook_.SetObserver([this](const std::uint8_t* data, std::size_t size) { ObserveOutgoing(data, size); });
  sa bound;
  // With port 0 the system picks the port, and this reads back the one actually bound. If the read
  // fails, sip_port keeps its earlier value.
  if (udp_local_get(capture.socket(), &bound) == 0) sip_port = sa_port(&bound);
  log_.Write(3, kSender, "SIP UDP transport on " + FormatAddress(address) + " port " + std::to_string(sip_port));
  return Status();
}

// Within the header section, each Contact line's "@local-address:sip-port" is replaced with the
// STUN-mapped "@address:port", the first match per line only. Without a mapped address the
// datagram is left untouched.
void Endpoint::Impl::RewriteContact(std::vector<std::uint8_t>& datagram) const {
  if (!public_sip_address_) return;
  sa local = local_address_;
  sa_set_port(&local, sip_port);
  const std::string own = "@" + FormatAddress(local, true);
  const std::string seen = "@" + FormatAddress(*public_sip_address_, true);
  std::string text(datagram.begin(), datagram.end());
  // If there is no blank line, headers_end is npos and the whole datagram is searched.
  const std::size_t headers_end = text.find("\r\n\r\n");
  for (std::size_t line = text.find("\r\nContact:"); line < headers_end; line = text.find("\r\nContact:", line + 2)) {
    const std::size_t line_end = text.find("\r\n", line + 2);
    const std::size_t at = text.find(own, line);
    // The match is used only if it lies before the end of this Contact line.
    if (at < line_end) text.replace(at, own.size(), seen);
  }
  datagram.assign(text.begin(), text.end());
}

Status Endpoint::Impl::LearnPublicSipAddress() {
  struct Answer {
    std::mutex mutex;
    std::condition_variable arrived;
    std::optional<Status> status;
  };
  // Shared with the callback, so the answer stays alive even if the wait below gives up first.
  auto answer = std::make_shared<Answer>();
  {
    LoopLock lock(*loop_);
    // Without a STUN client there is nothing to learn, and the call succeeds.
    if (!stun_) return Status();
    const Status status = StunMapping::Start(
        *stun_, sip_hook_.socket(),
        [this, answer](const Status& result, const sa& mapped) {
          // Runs on the loop thread. The public address is recorded only on success, before the
          // waiting thread is woken.
          if (result.ok()) public_sip_address_ = mapped;
          std::lock_guard guard(answer->mutex);
          answer->status = result;
          answer->arrived.notify_all();
        },
        &sip_mapping_);
    if (!status.ok()) return status;
  }
  Status result;
  {
    std::unique_lock guard(answer->mutex);
    // The mapping ends itself at its deadline; the margin only guards
    // against a loop thread that never runs it.
    if (!answer->arrived.wait_for(guard, std::chrono::milliseconds(kStunTimeoutMs * 2),
                                  [&] { return answer->status.has_value(); }))
      answer->status = Status(StatusClass::kStun, ETIMEDOUT, "STUN server did not answer");
    result = *answer->status;
  }
  LoopLock lock(*loop_);
  // The mapping is released under the lock whether it answered, failed or timed out.
  sip_mapping_.reset();
  if (!result.ok()) {
    log_.PrintError(kSender, "STUN server unusable", result);
    return result;
  }
  // An OK result can only come from the callback, which has already set public_sip_address_.
  log_.Write(3, kSender, "SIP port seen from outside at " + FormatAddress(*public_sip_address_, true));
  return Status();
}

void Endpoint::Impl::SetSipHooks(DatagramHooks hooks) {
  if (stun_) {
    // The Contact rewrite runs before the caller's outgoing transform. It never drops a datagram;
    // only the caller's transform decides that.
    hooks.outgoing = [this, outgoing = std::move(hooks.outgoing)](std::vector<std::uint8_t>& datagram) {
      RewriteContact(datagram);
      return outgoing ? outgoing(datagram) : true;
    };
  }
  // With no transforms at all, the hooks are removed and datagrams pass unchanged.
  if (!hooks.outgoing && !hooks.incoming) {
    sip_hook_.SetHooks(nullptr);
    return;
  }
  sip_hook_.SetHooks(std::make_shared<const DatagramHooks>(std::move(hooks)));
}

void Endpoint::Impl::SetMediaHooks(MediaHooks hooks) {
  // Kept for calls created later, and applied right away to every call that already has audio.
  media_hooks_ = std::make_shared<const MediaHooks>(std::move(hooks));
  for (auto& call : calls_)
    if (call->audio) call->audio->SetHooks(media_hooks_);
}

// The first locked phase stops the network watch and the STUN mapping, ends every call, drops
// registrations, frees pending requests and starts a graceful SIP close. The wait for exit happens
// without the lock, so the loop thread can finish transactions and call OnSipExit. The second
// phase forces the close and frees the stack.
void Endpoint::Impl::Destroy() {
  if (!loop_) return;
  {
    LoopLock lock(*loop_);
    if (destroyed_) return;
    // A second Destroy returns here, and AddUdpTransport refuses to run after this point.
    destroyed_ = true;
    network_watch_.reset();
    sip_mapping_.reset();
    for (auto& call : calls_) {
      tmr_cancel(&call->media_watch);
      call->sess = static_cast<sipsess*>(mem_deref(call->sess));
      // An incoming INVITE that was never answered gets a 503 before its transaction is released.
      if (call->invite) sip_treply(&call->st, sip_, call->invite, 503, "Service Unavailable");
      ReleaseIncomingTransaction(*call);
      call->invite = static_cast<const sip_msg*>(mem_deref(const_cast<sip_msg*>(call->invite)));
      if (call->audio) call->audio->Close();
      call->audio.reset();
      call->sdp = static_cast<sdp_session*>(mem_deref(call->sdp));
    }
    calls_.clear();
    awaiting_first_send_.reset();
    for (auto& account : accounts_) {
      if (!account) continue;
      tmr_cancel(&account->keepalive);
      account->reg = static_cast<sipreg*>(mem_deref(account->reg));
    }
    for (PendingRequest* request : requests_) {
      mem_deref(request->request);
      mem_deref(request->dialog);
      delete request;
    }
    requests_.clear();
    sip_close(sip_, false);
  }
  {
    std::unique_lock lock(exit_mutex_);
    // Gives up after kUnregisterWait if the stack never reports its exit.
    exit_cv_.wait_for(lock, kUnregisterWait, [this] { return sip_exited_; });
  }
  {
    LoopLock lock(*loop_);
    sip_hook_.Detach();
    sipsess_close_all(sess_sock_);
    // Forced close: whatever is still pending after the wait is dropped.
    sip_close(sip_, true);
    listener_ = static_cast<sip_lsnr*>(mem_deref(listener_));
    reinvite_check_ = static_cast<sip_lsnr*>(mem_deref(reinvite_check_));
    sess_sock_ = static_cast<sipsess_sock*>(mem_deref(sess_sock_));
    sip_ = static_cast<struct sip*>(mem_deref(sip_));
    dns_ = static_cast<dnsc*>(mem_deref(dns_));
    accounts_.clear();
    stun_.reset();
  }
  log_.Write(3, kSender, "SIP stack destroyed");
  log_.Close();
  loop_.reset();
}

// The SIP stack calls this when its graceful close is done. The flag is set under exit_mutex_ so
// Destroy's wait sees it.
void Endpoint::Impl::OnSipExit(void* arg) {
  auto* self = static_cast<Impl*>(arg);
  std::lock_guard lock(self->exit_mutex_);
  self->sip_exited_ = true;
  self->exit_cv_.notify_all();
}

void Endpoint::Impl::OnTrace(bool tx, enum sip_transp, const sa* src, const sa* dst, const std::uint8_t* pkt,
                             std::size_t len, void* arg) {
  auto* self = static_cast<Impl*>(arg);
  // Returns early, before any formatting, when SIP message logging is off.
  if (!self->log_.Enabled(Log::kSipMessageLevel)) return;
  char peer[64];
  // Names the destination for a sent message and the source for a received one.
  re_snprintf(peer, sizeof peer, "%J", tx ? dst : src);
  std::string text = tx ? "send to " : "received from ";
  text += peer;
  text += ":\n";
  text.append(reinterpret_cast<const char*>(pkt), len);
  self->log_.Write(Log::kSipMessageLevel, "sip", text);
}

// The last listener, reached after the re-INVITE check and the session layer. It returns true in
// every case, so each request that arrives here is taken.
bool Endpoint::Impl::OnOtherRequest(const sip_msg* msg, void* arg) {
  auto* self = static_cast<Impl*>(arg);
  // ACK gets no reply.
  if (pl_strcmp(&msg->met, "ACK") == 0) return true;
  // A request AdmitRequest refuses gets no reply from this listener.
  if (!self->AdmitRequest(msg)) return true;
  if (pl_strcmp(&msg->met, "OPTIONS") == 0) {
    sip_treplyf(nullptr, nullptr, self->sip_, msg, false, 200, "OK",
                "Allow: INVITE, ACK, BYE, CANCEL, OPTIONS\r\nContent-Length: 0\r\n\r\n");
    return true;
  }
  // Any other method is answered with 501.
  sip_treply(nullptr, self->sip_, msg, 501, "Not Implemented");
  return true;
}

}  // namespace tellaro::stack
