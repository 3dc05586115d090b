// Calls: INVITE sessions with their offer/answer and audio stream.
#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "stack/endpoint_impl.h"

namespace tellaro::stack {

namespace {

constexpr char kSdpType[] = "application/sdp";
constexpr char kSender[] = "stack";
// What the session answers and the extensions it understands (none), on
// INVITE and its provisional and final answers.
constexpr char kCapabilities[] = "Allow: INVITE, ACK, BYE, CANCEL, OPTIONS\r\nSupported: \r\n";
constexpr std::uint64_t kMediaWatchPeriodMs = 1000;

// Gives the standard phrase for each code the stack sends; any other code falls back to a generic
// text chosen by its class.
const char* ReasonPhrase(int code) {
  switch (code) {
    case 180: return "Ringing";
    case 181: return "Call Is Being Forwarded";
    case 182: return "Queued";
    case 183: return "Session Progress";
    case 200: return "OK";
    case 404: return "Not Found";
    case 480: return "Temporarily Unavailable";
    case 420: return "Bad Extension";
    case 486: return "Busy Here";
    case 487: return "Request Terminated";
    case 488: return "Not Acceptable Here";
    case 500: return "Server Internal Error";
    case 503: return "Service Unavailable";
    case 603: return "Decline";
    default: return code < 300 ? "OK" : "Call Rejected";
  }
}

// True only when the message has a buffer with unread bytes left in it.
bool HasBody(const sip_msg* msg) { return msg && msg->mb && mbuf_get_left(msg->mb) > 0; }

// Decodes an SDP body without moving the message's read position.
int DecodeSdp(sdp_session* sdp, const sip_msg* msg, bool offer) {
  // Restoring pos leaves the body readable for whatever reads the message after this decode.
  const std::size_t pos = msg->mb->pos;
  const int err = sdp_decode(sdp, msg->mb, offer);
  msg->mb->pos = pos;
  return err;
}

// The option tags of the request's Require headers, comma-separated: the
// stack supports no extension, so each of them is unsupported.
std::string RequiredExtensions(const sip_msg* msg) {
  std::string tags;
  sip_msg_hdr_apply(
      msg, true, SIP_HDR_REQUIRE,
      [](const sip_hdr* hdr, const sip_msg*, void* arg) {
        auto* out = static_cast<std::string*>(arg);
        if (!out->empty()) *out += ", ";
        out->append(hdr->val.p, hdr->val.l);
        // Returning false keeps sip_msg_hdr_apply walking, so every Require header is collected.
        return false;
      },
      &tags);
  return tags;
}

// Formats the From party as "Name" <uri>, leaving out the quoted name when the header has none.
std::string RemotePartyText(const sip_taddr& from) {
  std::string text;
  if (from.dname.l) {
    text += '"';
    text.append(from.dname.p, from.dname.l);
    text += "\" ";
  }
  text += '<';
  text.append(from.auri.p, from.auri.l);
  text += '>';
  return text;
}

}  // namespace

// Disconnected calls stay in calls_ until their final notification has run, so they are not
// counted. Incoming calls get extra_incoming_calls on top of max_calls: with max_calls 2 and extra
// 1, two live calls still admit an incoming one but refuse a new outgoing one.
bool Endpoint::Impl::CallLimitReached(bool incoming) const {
  std::size_t live = 0;
  for (const auto& call : calls_)
    if (call->state != CallState::kDisconnected) ++live;
  return live >= config_.max_calls + (incoming ? config_.extra_incoming_calls : 0);
}

CallId Endpoint::Impl::NewCallId() {
  const CallId id = next_call_id_;
  // Wraps to 0 after the type's maximum instead of overflowing.
  next_call_id_ = next_call_id_ == std::numeric_limits<CallId>::max() ? 0 : next_call_id_ + 1;
  return id;
}

std::shared_ptr<Call> Endpoint::Impl::FindCall(CallId id) {
  for (const auto& call : calls_)
    if (call->id == id) return call;
  return nullptr;
}

void Endpoint::Impl::ReleaseIncomingTransaction(Call& call) {
  // mem_deref returns null, which clears the pointer as the reference is dropped.
  call.st = static_cast<sip_strans*>(mem_deref(call.st));
}

Status Endpoint::Impl::CreateMedia(Call& call) {
  // The SDP session must exist before the stream, which adds its media line to it; when the stream
  // fails, the caller frees call.sdp.
  const int err = sdp_session_alloc(&call.sdp, &local_address_);
  if (err) return Status::FromErrno(err, "cannot create SDP session");
  return AudioStream::Create(codecs_, call.sdp, local_address_, media_port_start, media_hooks_, &call.audio);
}

void Endpoint::Impl::RefreshMedia(Call& call) {
  // After Update applies the negotiated SDP, active outranks local hold and local hold outranks
  // remote hold. Only a change of the resulting state is reported.
  if (!call.audio || call.state == CallState::kDisconnected) return;
  call.audio->Update();
  MediaState state = MediaState::kNone;
  if (call.audio->active())
    state = MediaState::kActive;
  else if (call.audio->local_hold())
    state = MediaState::kLocalHold;
  else if (call.audio->remote_hold())
    state = MediaState::kRemoteHold;
  if (state == call.media_state) return;
  call.media_state = state;
  NotifyMediaState(call.id);
}

void Endpoint::Impl::SetState(Call& call, CallState state) {
  call.state = state;
  // Only the confirmed state starts the duration clock and the once-a-second media watch.
  if (state == CallState::kConfirmed) {
    call.confirmed_at_ms = tmr_jiffies();
    tmr_start(&call.media_watch, kMediaWatchPeriodMs, &Impl::OnMediaWatch, &call);
  }
  log_.Write(4, kSender, "call " + std::to_string(call.id) + " state " + std::to_string(static_cast<int>(state)));
}

void Endpoint::Impl::Terminate(Call& call, int code, const std::string& text) {
  if (call.state == CallState::kDisconnected) return;
  // The duration is frozen here because GetCallInfo computes it live only while the call is
  // confirmed.
  if (call.state == CallState::kConfirmed)
    call.frozen_duration_s = static_cast<unsigned>((tmr_jiffies() - call.confirmed_at_ms) / 1000);
  // The timer and any pending STUN follow-up go first, so neither can run against a call that is
  // half released; releasing sess then sends BYE or CANCEL.
  tmr_cancel(&call.media_watch);
  call.rtp_mapping.reset();
  call.rtcp_mapping.reset();
  call.after_mapping = nullptr;
  call.last_code = code;
  call.last_text = text;
  call.sess = static_cast<sipsess*>(mem_deref(call.sess));
  ReleaseIncomingTransaction(call);
  call.invite = static_cast<const sip_msg*>(mem_deref(const_cast<sip_msg*>(call.invite)));
  if (call.audio) call.audio->Close();
  call.audio.reset();
  call.sdp = static_cast<sdp_session*>(mem_deref(call.sdp));
  call.media_state = MediaState::kNone;
  // The guard at the top means a call is reported ended only once, even when several paths reach
  // Terminate.
  SetState(call, CallState::kDisconnected);
  log_.Write(3, kSender, "call " + std::to_string(call.id) + " ended: " + std::to_string(code) + " " + text);
  // FindCall supplies the shared pointer that the posted notification keeps alive; with final set,
  // that task erases the call from calls_.
  NotifyCallState(FindCall(call.id), true);
}

void Endpoint::Impl::OnMediaWatch(void* arg) {
  auto* call = static_cast<Call*>(arg);
  // Silence is measured from the later of the last packet and the confirmation, so a call that
  // never receives media still gets the full limit, counted from when it was confirmed.
  const std::uint64_t heard = call->audio ? call->audio->last_received_ms() : 0;
  const std::uint64_t since = std::max(heard, call->confirmed_at_ms);
  if (tmr_jiffies() - since < kMediaSilenceLimitMs) {
    // The timer fires once per start, so it is re-armed for as long as media keeps arriving.
    tmr_start(&call->media_watch, kMediaWatchPeriodMs, &Impl::OnMediaWatch, call);
    return;
  }
  // Set before Terminate so that GetCallInfo can tell a silence timeout from an ordinary hangup.
  call->ended_for_silence = true;
  // Releasing the session in Terminate sends the BYE.
  call->owner->Terminate(*call, kMediaSilenceStatus,
                         "No media from the far end for " + std::to_string(kMediaSilenceLimitMs / 1000) + " s");
}

void Endpoint::Impl::NotifyIncoming(AccountId account, CallId id) {
  // The callback runs later on the loop; the weak pointer and the destroyed_ check drop it if the
  // endpoint is gone or destroyed by then.
  auto weak = weak_from_this();
  loop_->Post([weak, account, id] {
    auto self = weak.lock();
    if (!self || self->destroyed_) return;
    if (self->config_.callbacks.on_incoming_call) self->config_.callbacks.on_incoming_call(account, id);
  });
}

void Endpoint::Impl::NotifyIncomingRefused(AccountId account, const std::string& remote_uri, int code) {
  auto weak = weak_from_this();
  loop_->Post([weak, account, remote_uri, code] {
    auto self = weak.lock();
    if (!self || self->destroyed_) return;
    if (self->config_.callbacks.on_incoming_call_refused)
      self->config_.callbacks.on_incoming_call_refused(account, remote_uri, code);
  });
}

void Endpoint::Impl::NotifyCallState(const std::shared_ptr<Call>& call, bool final) {
  if (!call) return;
  auto weak = weak_from_this();
  // State, code and text are captured now because the call may change again before the posted task
  // runs.
  Call::Snapshot snapshot{call->state, call->last_code, call->last_text};
  loop_->Post([weak, call, final, snapshot] {
    auto self = weak.lock();
    if (!self || self->destroyed_) return;
    // Inside the callback the call is reported as it was at this event.
    call->reported = snapshot;
    if (self->config_.callbacks.on_call_state) self->config_.callbacks.on_call_state(call->id);
    call->reported.reset();
    // The call's information stays available until DISCONNECTED has been handled.
    if (final) std::erase(self->calls_, call);
  });
}

void Endpoint::Impl::NotifyMediaState(CallId id) {
  auto weak = weak_from_this();
  loop_->Post([weak, id] {
    auto self = weak.lock();
    if (!self || self->destroyed_) return;
    if (self->config_.callbacks.on_call_media_state) self->config_.callbacks.on_call_media_state(id);
  });
}

// Every outgoing SIP message passes here. Besides stamping the send time, while SendInvite is
// inside sipsess_connect it parses the message to catch the INVITE's Call-ID and announce the
// dialog before anything else is reported about it.
void Endpoint::Impl::ObserveOutgoing(const std::uint8_t* data, std::size_t size) {
  last_sip_send_ms_ = tmr_jiffies();
  if (!awaiting_first_send_ || awaiting_first_send_->announced) return;
  mbuf* mb = mbuf_alloc(size);
  if (!mb) return;
  sip_msg* msg = nullptr;
  if (mbuf_write_mem(mb, data, size) == 0) {
    mb->pos = 0;
    // Only an INVITE request counts; any other message leaves the call unannounced.
    if (sip_msg_decode(&msg, mb) == 0 && msg->req && pl_strcmp(&msg->met, "INVITE") == 0) {
      awaiting_first_send_->call_id.assign(msg->callid.p, msg->callid.l);
      awaiting_first_send_->announced = true;
      if (config_.callbacks.on_dialog_created) config_.callbacks.on_dialog_created(awaiting_first_send_->call_id);
    }
  }
  mem_deref(msg);
  mem_deref(mb);
}

void Endpoint::Impl::OnIncomingInvite(const sip_msg* msg, void* arg) {
  auto* self = static_cast<Impl*>(arg);
  // Once the endpoint is destroyed, new calls are refused with 503 instead of being left
  // unanswered.
  if (self->destroyed_) {
    sip_treply(nullptr, self->sip_, msg, 503, "Service Unavailable");
    return;
  }
  if (!self->AdmitRequest(msg)) return;
  if (self->RefusedForExtensions(msg, "incoming call")) return;
  if (self->CallLimitReached(true)) {
    sip_treply(nullptr, self->sip_, msg, 486, "Busy Here");
    self->log_.Write(3, kSender, "incoming call refused: no free call slot");
    return;
  }
  const Account* account = nullptr;
  // The first non-null account takes the call; with none, the call gets empty credentials and a
  // default contact user.
  for (const auto& candidate : self->accounts_)
    if (candidate && !account) account = candidate.get();

  auto call = std::make_shared<Call>();
  call->owner = self;
  call->id = self->NewCallId();
  call->account = account ? account->id : kInvalidId;
  call->credentials = account ? account->credentials : std::make_shared<const Credentials>();
  call->contact_user = account ? account->contact_user : "tellaro";
  call->remote_uri = RemotePartyText(msg->from);
  call->call_id.assign(msg->callid.p, msg->callid.l);
  // 488 covers a bad or incompatible offer; it becomes 500 when the transaction itself cannot be
  // set up.
  std::uint16_t refusal = 488;
  Status status = self->CreateMedia(*call);
  // An INVITE without a body leaves the offer to this side, sent in the answer.
  if (status.ok() && HasBody(msg)) {
    call->sdp_offered_by_remote = true;
    const int err = DecodeSdp(call->sdp, msg, true);
    if (err) status = Status::FromErrno(err, "bad SDP offer");
  }
  // RFC 3261 13.3.1: an offer with nothing in common is refused at once, not rung.
  const bool no_common_codec = status.ok() && call->sdp_offered_by_remote && !call->audio->HasCommonCodec();
  if (no_common_codec) status = Status::Invalid("no codec in common with the offer");
  if (status.ok()) {
    // The caller learns at once that the INVITE arrived. Until the call is
    // answered, this transaction repeats that answer to retransmissions of
    // the INVITE and takes the caller's CANCEL.
    int err = sip_strans_alloc(&call->st, self->sip_, msg, &Impl::OnInviteCancelled, call.get());
    if (!err) err = sip_treply(&call->st, self->sip_, msg, 100, "Trying");
    if (err) {
      status = Status::FromErrno(err, "cannot answer INVITE");
      refusal = 500;
    }
  }
  // Nothing has been added to calls_ yet, so the media is released here directly; only a codec
  // mismatch is reported to the application.
  if (!status.ok()) {
    self->log_.PrintError(kSender, "incoming call refused", status);
    self->ReleaseIncomingTransaction(*call);
    sip_treply(nullptr, self->sip_, msg, refusal, ReasonPhrase(refusal));
    if (call->audio) call->audio->Close();
    call->audio.reset();
    mem_deref(call->sdp);
    if (no_common_codec) self->NotifyIncomingRefused(call->account, call->remote_uri, refusal);
    return;
  }
  // The INVITE is kept by reference until it is answered, because the replies and sipsess_accept
  // need it.
  call->invite = static_cast<const sip_msg*>(mem_ref(const_cast<sip_msg*>(msg)));
  self->SetState(*call, CallState::kIncoming);
  self->calls_.push_back(call);
  // While the phone rings the STUN server has time to answer.
  self->MapMedia(call);
  self->log_.Write(3, kSender, "incoming call " + std::to_string(call->id) + " from " + call->remote_uri);
  self->NotifyIncoming(call->account, call->id);
}

// Answers 420 with the unsupported tags and returns true to mark the request as handled.
bool Endpoint::Impl::RefusedForExtensions(const sip_msg* msg, const char* what) {
  const std::string required = RequiredExtensions(msg);
  if (required.empty()) return false;
  sip_treplyf(nullptr, nullptr, sip_, msg, false, 420, ReasonPhrase(420),
              "Unsupported: %s\r\nContent-Length: 0\r\n\r\n", required.c_str());
  log_.Write(3, kSender, std::string(what) + " refused: unsupported extension " + required);
  return true;
}

// A re-INVITE needing an extension is refused before the session sees it, so the call and its
// dialog stay as they were.
bool Endpoint::Impl::OnInDialogInvite(const sip_msg* msg, void* arg) {
  auto* self = static_cast<Impl*>(arg);
  // Only INVITEs with a To tag, that is re-INVITEs within a dialog, are checked; returning false
  // lets the session handle the request.
  if (pl_strcmp(&msg->met, "INVITE") != 0 || !pl_isset(&msg->to.tag)) return false;
  return self->RefusedForExtensions(msg, "re-INVITE");
}

void Endpoint::Impl::OnInviteCancelled(void* arg) {
  auto* call = static_cast<Call*>(arg);
  Impl* self = call->owner;
  // The INVITE gets its 487 before Terminate releases the transaction and the stored INVITE.
  sip_treply(&call->st, self->sip_, call->invite, 487, ReasonPhrase(487));
  self->Terminate(*call, 487, ReasonPhrase(487));
}

Status Endpoint::Impl::MakeCall(AccountId account_id, const std::string& uri, void* user_data, CallId* id) {
  *id = kInvalidId;
  if (destroyed_) return Status::Invalid("endpoint destroyed");
  const Account* account = FindAccount(account_id);
  if (!account) return Status::Invalid("no account " + std::to_string(account_id));
  if (CallLimitReached(false)) return Status(StatusClass::kBusy, 0, "no free call slot");

  auto call = std::make_shared<Call>();
  call->owner = this;
  call->id = NewCallId();
  call->account = account_id;
  call->outgoing = true;
  call->credentials = account->credentials;
  call->contact_user = account->contact_user;
  call->local_uri = account->config.id_uri;
  call->remote_uri = "<" + uri + ">";
  call->user_data = user_data;
  Status status = CreateMedia(*call);
  if (status.ok()) {
    SetState(*call, CallState::kCalling);
    calls_.push_back(call);
    MapMedia(call);
    // While STUN mapping is still running, the INVITE is deferred into after_mapping; the call is
    // still recorded as calling and reported now.
    if (MappingMedia(*call)) {
      // The INVITE carries the media's public addresses: it leaves once
      // the STUN server has told them.
      call->after_mapping = [this, call = call.get(), uri] {
        const Status sent = SendInvite(*call, uri);
        if (!sent.ok()) Terminate(*call, 500, sent.text());
      };
    } else {
      status = SendInvite(*call, uri);
    }
  }
  // This undoes only failures that happen before the call is reported; a deferred SendInvite
  // failure goes through Terminate instead.
  if (!status.ok()) {
    std::erase(calls_, call);
    call->sess = static_cast<sipsess*>(mem_deref(call->sess));
    if (call->audio) call->audio->Close();
    call->audio.reset();
    call->sdp = static_cast<sdp_session*>(mem_deref(call->sdp));
    log_.PrintError(kSender, "Error making call", status);
    return status;
  }
  *id = call->id;
  log_.Write(3, kSender, "call " + std::to_string(call->id) + " to " + uri);
  NotifyCallState(call);
  return Status();
}

Status Endpoint::Impl::SendInvite(Call& call, const std::string& uri) {
  mbuf* offer = nullptr;
  int err = sdp_encode(&offer, call.sdp, true);
  if (err) return Status::FromErrno(err, "cannot encode SDP offer");
  // Set only for the span of sipsess_connect, so ObserveOutgoing can recognise this call's INVITE.
  awaiting_first_send_ = FindCall(call.id);
  err = sipsess_connect(&call.sess, sess_sock_, uri.c_str(), nullptr, call.local_uri.c_str(),
                        call.contact_user.c_str(), nullptr, 0, kSdpType, offer, &Impl::AuthHandler,
                        const_cast<Credentials*>(call.credentials.get()), false, &Impl::OnOffer, &Impl::OnAnswer,
                        &Impl::OnProgress, &Impl::OnEstablished, nullptr, nullptr, &Impl::OnClose, &call,
                        kCapabilities);
  awaiting_first_send_.reset();
  mem_deref(offer);
  if (err) return Status::FromErrno(err, "cannot call " + uri);
  // When ObserveOutgoing saw no INVITE during the connect, the Call-ID is read from the session's
  // dialog instead.
  if (!call.announced) {
    // The INVITE waits for name resolution: the dialog is announced now, still first.
    call.call_id = sip_dialog_callid(sipsess_dialog(call.sess));
    call.announced = true;
    if (config_.callbacks.on_dialog_created) config_.callbacks.on_dialog_created(call.call_id);
  }
  return Status();
}

Status Endpoint::Impl::AnswerCall(CallId id, int code) {
  auto call = FindCall(id);
  if (!call || call->outgoing) return Status::Invalid("no incoming call " + std::to_string(id));
  // Relies on the order of CallState: only states before kConnecting can be answered.
  if (call->state == CallState::kDisconnected || call->state >= CallState::kConnecting)
    return Status::Invalid("call " + std::to_string(id) + " cannot be answered now");
  if (code < 101 || code > 699) return Status::Invalid("bad answer code " + std::to_string(code));
  const char* reason = ReasonPhrase(code);

  // While the INVITE is still held, the refusal goes through the server transaction; after a 1xx
  // has created the session, the session rejects.
  if (code >= 300) {
    int err = 0;
    if (call->invite)
      err = sip_treply(&call->st, sip_, call->invite, static_cast<std::uint16_t>(code), reason);
    else
      err = sipsess_reject(call->sess, static_cast<std::uint16_t>(code), reason, nullptr);
    Terminate(*call, code, reason);
    return err ? Status::FromErrno(err, "cannot refuse call") : Status();
  }

  // SDP goes with any final answer, but with a 1xx only for a 183 that answers a remote offer; 180
  // and the rest carry no body.
  const bool with_sdp = code >= 200 || (code == 183 && call->sdp_offered_by_remote);
  if (with_sdp && MappingMedia(*call)) {
    // The answer's SDP carries the media's public addresses.
    call->after_mapping = [this, id, code] {
      const Status answered = AnswerCall(id, code);
      if (!answered.ok()) HangupCall(id);
    };
    return Status();
  }
  mbuf* desc = nullptr;
  if (with_sdp) {
    // Encoded as an offer when the INVITE carried none, otherwise as the answer to it.
    const int err = sdp_encode(&desc, call->sdp, !call->sdp_offered_by_remote);
    if (err) return Status::FromErrno(err, "cannot encode SDP");
  }
  int err = 0;
  if (call->invite) {
    // An incoming dialog is announced by the first answer that creates its session.
    if (!call->announced) {
      call->announced = true;
      if (config_.callbacks.on_dialog_created) config_.callbacks.on_dialog_created(call->call_id);
    }
    // The session's own transaction takes over the INVITE.
    ReleaseIncomingTransaction(*call);
    err = sipsess_accept(&call->sess, sess_sock_, call->invite, static_cast<std::uint16_t>(code), reason,
                         call->contact_user.c_str(), kSdpType, desc, &Impl::AuthHandler,
                         const_cast<Credentials*>(call->credentials.get()), false, &Impl::OnOffer, &Impl::OnAnswer,
                         &Impl::OnEstablished, nullptr, nullptr, &Impl::OnClose, call.get(), kCapabilities);
    // The INVITE reference is dropped only on success, so after a failed accept the call still
    // holds its INVITE.
    if (!err) call->invite = static_cast<const sip_msg*>(mem_deref(const_cast<sip_msg*>(call->invite)));
  } else if (code < 200) {
    err = sipsess_progress(call->sess, static_cast<std::uint16_t>(code), reason, desc, kCapabilities);
  } else {
    err = sipsess_answer(call->sess, static_cast<std::uint16_t>(code), reason, desc, kCapabilities);
  }
  mem_deref(desc);
  if (err) {
    const Status status = Status::FromErrno(err, "cannot answer call");
    log_.PrintError(kSender, "Error answering call", status);
    return status;
  }
  call->last_code = code;
  call->last_text = reason;
  // A 1xx leaves the call early; a 2xx moves it to connecting until OnEstablished confirms it.
  SetState(*call, code < 200 ? CallState::kEarly : CallState::kConnecting);
  NotifyCallState(call);
  if (with_sdp) RefreshMedia(*call);
  return Status();
}

Status Endpoint::Impl::HangupCall(CallId id) {
  auto call = FindCall(id);
  if (!call || call->state == CallState::kDisconnected) return Status::Invalid("no call " + std::to_string(id));
  int code = 200;
  // A held INVITE or an unanswered incoming call is declined with 603. An outgoing call ended
  // before confirmation is recorded as 487, and anything else as 200.
  if (call->invite) {
    code = 603;
    sip_treply(&call->st, sip_, call->invite, 603, ReasonPhrase(603));
  } else if (!call->outgoing && call->state < CallState::kConnecting) {
    code = 603;
    sipsess_reject(call->sess, 603, ReasonPhrase(603), nullptr);
  } else if (call->outgoing && call->state < CallState::kConfirmed) {
    code = 487;
  }
  // Releasing the session sends BYE, or CANCEL for an unanswered INVITE.
  Terminate(*call, code, code == 200 ? "Normal call clearing" : ReasonPhrase(code));
  return Status();
}

Status Endpoint::Impl::ChangeHold(CallId id, bool hold) {
  auto call = FindCall(id);
  // Hold is a re-INVITE: the stream's direction is changed first so that the new offer carries it.
  if (!call || call->state != CallState::kConfirmed || !call->sess || !call->audio)
    return Status::Invalid("call " + std::to_string(id) + " is not confirmed");
  call->audio->SetLocalHold(hold);
  mbuf* offer = nullptr;
  int err = sdp_encode(&offer, call->sdp, true);
  if (!err) err = sipsess_modify(call->sess, offer);
  mem_deref(offer);
  // The media state follows when the answer arrives.
  if (err) return Status::FromErrno(err, hold ? "cannot hold call" : "cannot resume call");
  return Status();
}

Status Endpoint::Impl::DialDtmf(CallId id, const std::string& digits) {
  auto call = FindCall(id);
  // DTMF needs active media, so calls on hold in either direction are refused.
  if (!call || !call->audio || call->media_state != MediaState::kActive)
    return Status::Invalid("call " + std::to_string(id) + " has no active media");
  return call->audio->SendDtmf(digits);
}

Status Endpoint::Impl::GetCallInfo(CallId id, CallInfo* info) {
  auto call = FindCall(id);
  if (!call) return Status::Invalid("no call " + std::to_string(id));
  info->id = call->id;
  info->account = call->account;
  info->outgoing = call->outgoing;
  info->remote_uri = call->remote_uri;
  info->call_id = call->call_id;
  // Inside an on_call_state callback the snapshot wins, so the callback sees the event it was
  // called for rather than a later state.
  info->state = call->reported ? call->reported->state : call->state;
  info->last_status_code = call->reported ? call->reported->code : call->last_code;
  info->last_status_text = call->reported ? call->reported->text : call->last_text;
  info->connect_duration_s = call->state == CallState::kConfirmed
                                 ? static_cast<unsigned>((tmr_jiffies() - call->confirmed_at_ms) / 1000)
                                 : call->frozen_duration_s;
  info->ended_for_silence = call->ended_for_silence;
  info->media_state = call->media_state;
  info->user_data = call->user_data;
  return Status();
}

Status Endpoint::Impl::GetCallReceiveStats(CallId id, ReceiveStats* stats) {
  auto call = FindCall(id);
  if (!call || !call->audio) return Status::Invalid("call " + std::to_string(id) + " has no audio");
  *stats = call->audio->ReceiveStatistics();
  return Status();
}

Status Endpoint::Impl::SetCallUserData(CallId id, void* user_data) {
  auto call = FindCall(id);
  if (!call) return Status::Invalid("no call " + std::to_string(id));
  call->user_data = user_data;
  return Status();
}

std::shared_ptr<MediaPort> Endpoint::Impl::CallAudio(CallId id) {
  auto call = FindCall(id);
  return call ? call->audio : nullptr;
}

std::string Endpoint::Impl::TakeReceivedDtmf(CallId id) {
  auto call = FindCall(id);
  return call && call->audio ? call->audio->TakeReceivedDtmf() : std::string();
}

// ---- libre session handlers (stack thread).

int Endpoint::Impl::OnOffer(mbuf** desc, const sip_msg* msg, void* arg) {
  auto* call = static_cast<Call*>(arg);
  // A re-INVITE without a body asks this side for an offer; with one, the reply is the answer to
  // it.
  const bool has_offer = HasBody(msg);
  if (has_offer) {
    const int err = DecodeSdp(call->sdp, msg, true);
    if (err) return err;
  }
  const int err = sdp_encode(desc, call->sdp, !has_offer);
  if (err) return err;
  call->owner->RefreshMedia(*call);
  return 0;
}

int Endpoint::Impl::OnAnswer(const sip_msg* msg, void* arg) {
  auto* call = static_cast<Call*>(arg);
  if (HasBody(msg)) {
    const int err = DecodeSdp(call->sdp, msg, false);
    if (err) return err;
  }
  call->owner->RefreshMedia(*call);
  return 0;
}

void Endpoint::Impl::OnProgress(const sip_msg* msg, void* arg) {
  auto* call = static_cast<Call*>(arg);
  Impl* self = call->owner;
  // 100 Trying carries nothing to report.
  if (msg->scode <= 100) return;
  call->last_code = msg->scode;
  call->last_text.assign(msg->reason.p, msg->reason.l);
  self->SetState(*call, CallState::kEarly);
  self->NotifyCallState(self->FindCall(call->id));
  // Early SDP that fails to decode is ignored instead of ending the call.
  if (HasBody(msg) && DecodeSdp(call->sdp, msg, false) == 0) self->RefreshMedia(*call);
}

void Endpoint::Impl::OnEstablished(const sip_msg* msg, void* arg) {
  auto* call = static_cast<Call*>(arg);
  Impl* self = call->owner;
  auto shared = self->FindCall(call->id);
  // An outgoing call passes through connecting first, so the application sees both states in
  // order.
  if (call->outgoing) {
    call->last_code = msg->scode;
    call->last_text.assign(msg->reason.p, msg->reason.l);
    self->SetState(*call, CallState::kConnecting);
    self->NotifyCallState(shared);
  }
  self->SetState(*call, CallState::kConfirmed);
  self->NotifyCallState(shared);
  self->RefreshMedia(*call);
}

void Endpoint::Impl::OnClose(int err, const sip_msg* msg, void* arg) {
  auto* call = static_cast<Call*>(arg);
  int code = 200;
  std::string text = "Normal call clearing";
  // A final response supplies its own code. Otherwise a timeout gives 408, a reset before
  // answering 487, any other error 503 with the system's text, and a plain close 200.
  if (msg && !msg->req) {
    code = msg->scode;
    text.assign(msg->reason.p, msg->reason.l);
  } else if (err == ETIMEDOUT) {
    code = 408;
    text = "Request Timeout";
  } else if (err == ECONNRESET && call->state < CallState::kConnecting) {
    // The caller gave up (CANCEL) before the call was answered.
    code = 487;
    text = "Request Terminated";
  } else if (err && err != ECONNRESET) {
    code = 503;
    text = std::strerror(err);
  }
  call->owner->Terminate(*call, code, text);
}

}  // namespace tellaro::stack
