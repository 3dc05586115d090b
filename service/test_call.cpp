/*
 * Runs one test-service call on top of libre's SIP session layer. Answer replies to an INVITE
 * according to the kind of test number. libre then drives the call through the static On*
 * callbacks, which all receive the TestCall as argument. timer_ serves several steps depending on
 * kind and state: the call-back delay, the call-back ring limit and the end of an announcement.
 * media_watch_ checks once a second after connection for silence from the phone. Each ending goes
 * through Finish, which runs once, logs, charges the connected seconds and hands the call back to
 * the service.
 */
#include "test_call.h"

#include <algorithm>
#include <cstring>

#include "account_store.h"
#include "log.h"
#include "session_description.h"
#include "sip_service.h"

namespace tellaro::service {
namespace {

constexpr const char* kContentType = "application/sdp";
// A connected call from whose phone no RTP or RTCP has come for this long is orphaned: the
// phone crashed or lost its network. It is ended with BYE.
constexpr auto kMediaSilenceLimit = std::chrono::seconds(30);
constexpr std::uint64_t kMediaWatchPeriodMs = 1000;

// Copies the bytes a libre pointer-length pair names; a null pointer is read as empty text.
std::string TextOf(const struct pl& value) { return std::string(value.p != nullptr ? value.p : "", value.l); }

std::string BodyOf(const struct sip_msg* msg) {
  // A missing message or body buffer gives empty text.
  if (msg == nullptr || msg->mb == nullptr) {
    return {};
  }
  return std::string(reinterpret_cast<const char*>(mbuf_buf(msg->mb)), mbuf_get_left(msg->mb));
}

struct mbuf* MbufOf(const std::string& text) {
  struct mbuf* mb = mbuf_alloc(text.size());
  if (mb != nullptr) {
    mbuf_write_str(mb, text.c_str());
    // Writing left the position at the end; resetting it lets libre read the whole description.
    // The result is null when allocation fails.
    mb->pos = 0;
  }
  return mb;
}

// The G.711 type to announce with, from the formats both sides accept; -1 when there is none.
int G711TypeOf(const AudioDescription& audio) {
  for (const PayloadFormat& format : audio.formats) {
    // Payload types 0 and 8 are the static RTP types for G.711 mu-law and A-law. The first one
    // listed wins, so the order of the formats decides.
    if (format.payload_type == 0 || format.payload_type == 8) {
      return format.payload_type;
    }
  }
  return -1;
}

}  // namespace

TestCall::TestCall(SipService& service, std::string account, TestNumber kind)
    : service_(service), account_(std::move(account)), kind_(kind) {
  tmr_init(&timer_);
  tmr_init(&media_watch_);
}

TestCall::~TestCall() {
  tmr_cancel(&timer_);
  tmr_cancel(&media_watch_);
  // Releasing an open session sends BYE or CANCEL.
  mem_deref(session_);
}

void TestCall::Answer(SipService& service, const struct sip_msg* msg, const Account& caller, TestNumber kind) {
  struct sip* sip = service.sip();
  const std::string number = TextOf(msg->uri.user);
  switch (kind) {
    // Numbers with no media are refused with a final response and create no call.
    case TestNumber::kUnknown: sip_treply(nullptr, sip, msg, 404, "Not Found"); return;
    case TestNumber::kBusy: sip_treply(nullptr, sip, msg, 486, "Busy Here"); return;
    case TestNumber::kCallBack: {
      // The caller is declined with 480 and a call without a session is kept. Its timer later runs
      // OnTimer to place the call-back; for example, callback_delay_seconds of 5 gives a 5000 ms
      // timer.
      sip_treply(nullptr, sip, msg, 480, "Calling You Back");
      std::unique_ptr<TestCall> call(new TestCall(service, caller.name, kind));
      tmr_start(&call->timer_, static_cast<std::uint64_t>(service.options().callback_delay_seconds) * 1000,
                &TestCall::OnTimer, call.get());
      Logf("calling %s back in %d s", caller.name.c_str(), service.options().callback_delay_seconds);
      service.AddCall(std::move(call));
      return;
    }
    case TestNumber::kEcho:
    case TestNumber::kRing:
    case TestNumber::kEarlyMedia: break;
  }

  // From here on, an early return destroys the unfinished call, which has no session yet, after
  // the reply has been sent.
  std::unique_ptr<TestCall> call(new TestCall(service, caller.name, kind));
  const auto offer = ParseAudio(BodyOf(msg));
  if (!offer) {
    sip_treply(nullptr, sip, msg, 488, "Not Acceptable Here");
    return;
  }
  call->media_ = CallMedia::Open(service.options().bind_address, TextOf(msg->callid));
  if (!call->media_) {
    sip_treply(nullptr, sip, msg, 500, "No Media Port");
    return;
  }
  // The answer names the one codec the call then uses, so the phone sends and expects just that.
  const auto formats = AnswerFormats(offer->formats, kind == TestNumber::kEarlyMedia);
  // An offer with no usable format is refused in the same way as an unreadable one.
  if (formats.empty()) {
    sip_treply(nullptr, sip, msg, 488, "Not Acceptable Here");
    return;
  }
  call->media_->SetRemote(offer->address, offer->port);
  call->media_->SetFormats(formats);
  call->local_description_ = BuildDescription(service.options().bind_address, call->media_->port(), formats);
  // The announcement codec is chosen from the answered formats; -1 means no announcement is
  // played.
  call->announce_payload_type_ = G711TypeOf(AudioDescription{{}, 0, 0, formats});

  const bool answer_now = kind == TestNumber::kEcho;
  // Echo answers at once with 200, ring sends 180 and early media sends 183; for example,
  // kEarlyMedia gives "183 Session Progress".
  const std::uint16_t code = answer_now ? 200 : kind == TestNumber::kRing ? 180 : 183;
  const char* reason = answer_now ? "OK" : kind == TestNumber::kRing ? "Ringing" : "Session Progress";
  // The 180 for ring carries no description; the 200 and the 183 carry the answer SDP.
  struct mbuf* desc = kind == TestNumber::kRing ? nullptr : MbufOf(call->local_description_);
  const int err = sipsess_accept(&call->session_, service.session_socket(), msg, code, reason, number.c_str(),
                                 kContentType, desc, nullptr, nullptr, false, &TestCall::OnOffer, &TestCall::OnAnswer,
                                 &TestCall::OnEstablished, nullptr, nullptr, &TestCall::OnClose, call.get(), "");
  // The local reference to the body is released whether or not accepting worked.
  mem_deref(desc);
  if (err != 0) {
    Logf("cannot accept the call to %s: %s", number.c_str(), std::strerror(err));
    sip_treply(nullptr, sip, msg, 500, "Server Error");
    return;
  }
  Logf("call from %s to %s (%s): %u %s", caller.name.c_str(), number.c_str(),
       kind == TestNumber::kEcho   ? "echo"
       : kind == TestNumber::kRing ? "ring"
                                   : "early media",
       code, reason);
  // Echo starts its media now. Early media starts its announcement and timer. Ring waits until the
  // caller gives up.
  if (kind == TestNumber::kEcho) {
    call->media_->Echo();
  } else if (kind == TestNumber::kEarlyMedia) {
    call->StartAnnouncementThenAnswer();
  }
  service.AddCall(std::move(call));
}

void TestCall::StartAnnouncementThenAnswer() {
  // Without a G.711 format nothing is announced, but the timer still runs, so the call is answered
  // or starts echoing after announcement_seconds.
  if (announce_payload_type_ >= 0) {
    media_->Announce(announce_payload_type_);
  }
  tmr_start(&timer_, static_cast<std::uint64_t>(service_.options().announcement_seconds) * 1000, &TestCall::OnTimer,
            this);
}

void TestCall::PlaceCallBack() {
  const auto binding = service_.registrar().Find(account_);
  // The call-back goes to the binding registered at this moment. A phone that deregistered during
  // the delay ends the call uncharged.
  if (!binding) {
    Finish("not registered any more");
    return;
  }
  // The call ID is not known yet; it is set from the dialog once the session exists.
  media_ = CallMedia::Open(service_.options().bind_address, {});
  if (!media_) {
    Finish("no media port");
    return;
  }
  local_description_ = BuildDescription(service_.options().bind_address, media_->port(), DefaultFormats());
  struct mbuf* desc = MbufOf(local_description_);
  const std::string number(CallBackNumber());
  const std::string from = service_.LocalUri(number);
  // Set before connecting so that OnEstablished plays the announcement instead of echoing.
  outgoing_ = true;
  const int err = sipsess_connect(
      &session_, service_.session_socket(), binding->request_uri.c_str(), "Tellaro test service", from.c_str(),
      number.c_str(), nullptr, 0, kContentType, desc, nullptr, nullptr, false, &TestCall::OnOffer, &TestCall::OnAnswer,
      &TestCall::OnProgress, &TestCall::OnEstablished, nullptr, nullptr, &TestCall::OnClose, this, "");
  mem_deref(desc);
  if (err != 0) {
    Finish("cannot place the call");
    return;
  }
  media_->SetCallId(sip_dialog_callid(sipsess_dialog(session_)));
  Logf("calling %s back at %s", account_.c_str(), Printable(binding->request_uri).c_str());
  // If the call is still not connected after callback_ring_seconds, OnTimer ends it with "no
  // answer".
  tmr_start(&timer_, static_cast<std::uint64_t>(service_.options().callback_ring_seconds) * 1000, &TestCall::OnTimer,
            this);
}

void TestCall::OnTimer(void* arg) {
  auto* self = static_cast<TestCall*>(arg);
  // The branches follow the call's state. A call-back without a session is due to be placed. A
  // call-back with a session but no connection has rung too long. An unconnected early-media call
  // ends its announcement with 200 OK. Any other call, such as a connected call-back whose
  // announcement is over, switches to echo.
  if (self->kind_ == TestNumber::kCallBack && self->session_ == nullptr) {
    self->PlaceCallBack();
  } else if (self->kind_ == TestNumber::kCallBack && !self->connected_at_) {
    self->Finish("no answer");
  } else if (self->kind_ == TestNumber::kEarlyMedia && !self->connected_at_) {
    struct mbuf* desc = MbufOf(self->local_description_);
    const int err = sipsess_answer(self->session_, 200, "OK", desc, "");
    mem_deref(desc);
    if (err != 0) {
      self->Finish("cannot answer");
    }
  } else if (self->media_) {
    self->media_->Echo();
  }
}

std::optional<std::string> TestCall::AnswerFor(const struct sip_msg* msg) {
  const auto offer = ParseAudio(BodyOf(msg));
  if (!offer) {
    // An offer without readable audio is answered with the current description unchanged.
    return local_description_;
  }
  // The early-media flag is passed on only while the call is not yet connected.
  const auto formats = AnswerFormats(offer->formats, kind_ == TestNumber::kEarlyMedia && !connected_at_);
  if (formats.empty()) {
    return std::nullopt;
  }
  media_->SetRemote(offer->address, offer->port);
  media_->SetFormats(formats);
  return BuildDescription(service_.options().bind_address, media_->port(), formats);
}

int TestCall::OnOffer(struct mbuf** descp, const struct sip_msg* msg, void* arg) {
  auto* self = static_cast<TestCall*>(arg);
  if (!self->media_) {
    // Offers are refused while no media is open.
    return EINVAL;
  }
  const auto answer = self->AnswerFor(msg);
  if (!answer) {
    return EPROTO;  // refused with 488: nothing offered that the call can carry
  }
  self->local_description_ = *answer;
  *descp = MbufOf(self->local_description_);
  // Returns ENOMEM when the body buffer could not be made.
  return *descp != nullptr ? 0 : ENOMEM;
}

int TestCall::OnAnswer(const struct sip_msg* msg, void* arg) {
  auto* self = static_cast<TestCall*>(arg);
  const auto answer = ParseAudio(BodyOf(msg));
  // An unreadable answer leaves the media as it was, and the function still returns 0. For a
  // call-back, the phone's answer picks the announcement codec.
  if (answer && self->media_) {
    self->media_->SetRemote(answer->address, answer->port);
    self->media_->SetFormats(answer->formats);
    self->announce_payload_type_ = G711TypeOf(*answer);
  }
  return 0;
}

void TestCall::OnProgress(const struct sip_msg* msg, void* arg) {
  auto* self = static_cast<TestCall*>(arg);
  Logf("call-back to %s: %u %s", self->account_.c_str(), msg->scode, Printable(TextOf(msg->reason)).c_str());
}

void TestCall::OnEstablished(const struct sip_msg*, void* arg) {
  auto* self = static_cast<TestCall*>(arg);
  self->connected_at_ = std::chrono::steady_clock::now();
  Logf("call of %s connected", self->account_.c_str());
  // The ring or call-back timer is stopped before connected work begins, so it cannot fire a
  // pre-connection branch, and StartAnnouncementThenAnswer can reuse it.
  tmr_cancel(&self->timer_);
  tmr_start(&self->media_watch_, kMediaWatchPeriodMs, &TestCall::OnMediaWatch, self);
  // A call-back plays its announcement first. An incoming call echoes, and for early media that
  // means echo starts here, after the 200 OK.
  if (self->outgoing_) {
    self->StartAnnouncementThenAnswer();
  } else if (self->media_) {
    self->media_->Echo();
  }
}

void TestCall::OnMediaWatch(void* arg) {
  auto* self = static_cast<TestCall*>(arg);
  const auto heard = self->media_ ? self->media_->last_received() : std::nullopt;
  // connected_at_ is set, since the watch starts only in OnEstablished. Silence is counted from
  // the later of the last packet and the connect time. For example: connected at 0 s, last packet
  // at 12 s, checked at 42 s gives 30 s of silence, which reaches the limit, and the call is
  // charged for 12 s.
  const auto since = heard ? std::max(*heard, *self->connected_at_) : *self->connected_at_;
  if (std::chrono::steady_clock::now() - since < kMediaSilenceLimit) {
    tmr_start(&self->media_watch_, kMediaWatchPeriodMs, &TestCall::OnMediaWatch, self);
    return;
  }
  // Only the time up to the last media is charged, not the silent tail.
  self->charged_until_ = since;
  const std::string why =
      "no media from the phone for " + std::to_string(kMediaSilenceLimit.count()) + " s, ended with BYE";
  self->Finish(why.c_str());
}

void TestCall::OnClose(int err, const struct sip_msg* msg, void* arg) {
  auto* self = static_cast<TestCall*>(arg);
  // A status code in the closing message overrides the error text; for example, a 486 closes with
  // "486 Busy Here".
  std::string why = err != 0 ? std::strerror(err) : "hung up";
  if (msg != nullptr && msg->scode != 0) {
    why = std::to_string(msg->scode) + ' ' + Printable(TextOf(msg->reason));
  }
  // The session is gone; releasing it again must not send anything.
  self->session_ = static_cast<struct sipsess*>(mem_deref(self->session_));
  self->Finish(why.c_str());
}

void TestCall::Finish(const char* why) {
  // Finish runs once; later calls from timers or OnClose do nothing.
  if (finished_) {
    return;
  }
  finished_ = true;
  tmr_cancel(&timer_);
  tmr_cancel(&media_watch_);
  // -1 marks a call that never connected, and such a call is not charged.
  std::int64_t seconds = -1;
  if (connected_at_) {
    // Charged up to the last media when the phone fell silent, otherwise up to now.
    const auto end = charged_until_.value_or(std::chrono::steady_clock::now());
    seconds = std::chrono::duration_cast<std::chrono::seconds>(end - *connected_at_).count();
  }
  Logf("call of %s ended (%s)%s", account_.c_str(), why,
       media_ ? (", " + std::to_string(media_->echoed_packets()) + " RTP packets echoed").c_str() : "");
  if (seconds >= 0) {
    Logf("call of %s charged for %lld s", account_.c_str(), static_cast<long long>(seconds));
    service_.Charge(account_, seconds);
  }
  // Handing the call back is the last step, and no member is used after it.
  service_.RemoveCall(this);
}

}  // namespace tellaro::service
