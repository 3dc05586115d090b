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

std::string text_of(const struct pl& value) { return std::string(value.p != nullptr ? value.p : "", value.l); }

std::string body_of(const struct sip_msg* msg) {
  if (msg == nullptr || msg->mb == nullptr) {
    return {};
  }
  return std::string(reinterpret_cast<const char*>(mbuf_buf(msg->mb)), mbuf_get_left(msg->mb));
}

struct mbuf* mbuf_of(const std::string& text) {
  struct mbuf* mb = mbuf_alloc(text.size());
  if (mb != nullptr) {
    mbuf_write_str(mb, text.c_str());
    mb->pos = 0;
  }
  return mb;
}

// The G.711 type to announce with, from the formats both sides accept; -1 when there is none.
int g711_type_of(const AudioDescription& audio) {
  for (const PayloadFormat& format : audio.formats) {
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

void TestCall::answer(SipService& service, const struct sip_msg* msg, const Account& caller, TestNumber kind) {
  struct sip* sip = service.sip();
  const std::string number = text_of(msg->uri.user);
  switch (kind) {
    case TestNumber::unknown: sip_treply(nullptr, sip, msg, 404, "Not Found"); return;
    case TestNumber::busy: sip_treply(nullptr, sip, msg, 486, "Busy Here"); return;
    case TestNumber::call_back: {
      sip_treply(nullptr, sip, msg, 480, "Calling You Back");
      std::unique_ptr<TestCall> call(new TestCall(service, caller.name, kind));
      tmr_start(&call->timer_, static_cast<std::uint64_t>(service.options().callback_delay_seconds) * 1000,
                &TestCall::on_timer, call.get());
      logf("calling %s back in %d s", caller.name.c_str(), service.options().callback_delay_seconds);
      service.add_call(std::move(call));
      return;
    }
    case TestNumber::echo:
    case TestNumber::ring:
    case TestNumber::early_media: break;
  }

  std::unique_ptr<TestCall> call(new TestCall(service, caller.name, kind));
  const auto offer = parse_audio(body_of(msg));
  if (!offer) {
    sip_treply(nullptr, sip, msg, 488, "Not Acceptable Here");
    return;
  }
  call->media_ = CallMedia::open(service.options().bind_address, text_of(msg->callid));
  if (!call->media_) {
    sip_treply(nullptr, sip, msg, 500, "No Media Port");
    return;
  }
  // The answer names the one codec the call then uses, so the phone sends and expects just that.
  const auto formats = answer_formats(offer->formats, kind == TestNumber::early_media);
  if (formats.empty()) {
    sip_treply(nullptr, sip, msg, 488, "Not Acceptable Here");
    return;
  }
  call->media_->set_remote(offer->address, offer->port);
  call->media_->set_formats(formats);
  call->local_description_ = build_description(service.options().bind_address, call->media_->port(), formats);
  call->announce_payload_type_ = g711_type_of(AudioDescription{{}, 0, 0, formats});

  const bool answer_now = kind == TestNumber::echo;
  const std::uint16_t code = answer_now ? 200 : kind == TestNumber::ring ? 180 : 183;
  const char* reason = answer_now ? "OK" : kind == TestNumber::ring ? "Ringing" : "Session Progress";
  struct mbuf* desc = kind == TestNumber::ring ? nullptr : mbuf_of(call->local_description_);
  const int err = sipsess_accept(&call->session_, service.session_socket(), msg, code, reason, number.c_str(),
                                 kContentType, desc, nullptr, nullptr, false, &TestCall::on_offer, &TestCall::on_answer,
                                 &TestCall::on_established, nullptr, nullptr, &TestCall::on_close, call.get(), "");
  mem_deref(desc);
  if (err != 0) {
    logf("cannot accept the call to %s: %s", number.c_str(), std::strerror(err));
    sip_treply(nullptr, sip, msg, 500, "Server Error");
    return;
  }
  logf("call from %s to %s (%s): %u %s", caller.name.c_str(), number.c_str(),
       kind == TestNumber::echo   ? "echo"
       : kind == TestNumber::ring ? "ring"
                                  : "early media",
       code, reason);
  if (kind == TestNumber::echo) {
    call->media_->echo();
  } else if (kind == TestNumber::early_media) {
    call->start_announcement_then_answer();
  }
  service.add_call(std::move(call));
}

void TestCall::start_announcement_then_answer() {
  if (announce_payload_type_ >= 0) {
    media_->announce(announce_payload_type_);
  }
  tmr_start(&timer_, static_cast<std::uint64_t>(service_.options().announcement_seconds) * 1000, &TestCall::on_timer,
            this);
}

void TestCall::place_call_back() {
  const auto binding = service_.registrar().find(account_);
  if (!binding) {
    finish("not registered any more");
    return;
  }
  media_ = CallMedia::open(service_.options().bind_address, {});
  if (!media_) {
    finish("no media port");
    return;
  }
  local_description_ = build_description(service_.options().bind_address, media_->port(), default_formats());
  struct mbuf* desc = mbuf_of(local_description_);
  const std::string number(call_back_number());
  const std::string from = service_.local_uri(number);
  outgoing_ = true;
  const int err =
      sipsess_connect(&session_, service_.session_socket(), binding->contact_uri.c_str(), "Tellaro test service",
                      from.c_str(), number.c_str(), nullptr, 0, kContentType, desc, nullptr, nullptr, false,
                      &TestCall::on_offer, &TestCall::on_answer, &TestCall::on_progress, &TestCall::on_established,
                      nullptr, nullptr, &TestCall::on_close, this, "");
  mem_deref(desc);
  if (err != 0) {
    finish("cannot place the call");
    return;
  }
  media_->set_call_id(sip_dialog_callid(sipsess_dialog(session_)));
  logf("calling %s back at %s", account_.c_str(), printable(binding->contact_uri).c_str());
  tmr_start(&timer_, static_cast<std::uint64_t>(service_.options().callback_ring_seconds) * 1000, &TestCall::on_timer,
            this);
}

void TestCall::on_timer(void* arg) {
  auto* self = static_cast<TestCall*>(arg);
  if (self->kind_ == TestNumber::call_back && self->session_ == nullptr) {
    self->place_call_back();
  } else if (self->kind_ == TestNumber::call_back && !self->connected_at_) {
    self->finish("no answer");
  } else if (self->kind_ == TestNumber::early_media && !self->connected_at_) {
    struct mbuf* desc = mbuf_of(self->local_description_);
    const int err = sipsess_answer(self->session_, 200, "OK", desc, "");
    mem_deref(desc);
    if (err != 0) {
      self->finish("cannot answer");
    }
  } else if (self->media_) {
    self->media_->echo();
  }
}

std::optional<std::string> TestCall::answer_for(const struct sip_msg* msg) {
  const auto offer = parse_audio(body_of(msg));
  if (!offer) {
    return local_description_;
  }
  const auto formats = answer_formats(offer->formats, kind_ == TestNumber::early_media && !connected_at_);
  if (formats.empty()) {
    return std::nullopt;
  }
  media_->set_remote(offer->address, offer->port);
  media_->set_formats(formats);
  return build_description(service_.options().bind_address, media_->port(), formats);
}

int TestCall::on_offer(struct mbuf** descp, const struct sip_msg* msg, void* arg) {
  auto* self = static_cast<TestCall*>(arg);
  if (!self->media_) {
    return EINVAL;
  }
  const auto answer = self->answer_for(msg);
  if (!answer) {
    return EPROTO;  // refused with 488: nothing offered that the call can carry
  }
  self->local_description_ = *answer;
  *descp = mbuf_of(self->local_description_);
  return *descp != nullptr ? 0 : ENOMEM;
}

int TestCall::on_answer(const struct sip_msg* msg, void* arg) {
  auto* self = static_cast<TestCall*>(arg);
  const auto answer = parse_audio(body_of(msg));
  if (answer && self->media_) {
    self->media_->set_remote(answer->address, answer->port);
    self->media_->set_formats(answer->formats);
    self->announce_payload_type_ = g711_type_of(*answer);
  }
  return 0;
}

void TestCall::on_progress(const struct sip_msg* msg, void* arg) {
  auto* self = static_cast<TestCall*>(arg);
  logf("call-back to %s: %u %s", self->account_.c_str(), msg->scode, printable(text_of(msg->reason)).c_str());
}

void TestCall::on_established(const struct sip_msg*, void* arg) {
  auto* self = static_cast<TestCall*>(arg);
  self->connected_at_ = std::chrono::steady_clock::now();
  logf("call of %s connected", self->account_.c_str());
  tmr_cancel(&self->timer_);
  tmr_start(&self->media_watch_, kMediaWatchPeriodMs, &TestCall::on_media_watch, self);
  if (self->outgoing_) {
    self->start_announcement_then_answer();
  } else if (self->media_) {
    self->media_->echo();
  }
}

void TestCall::on_media_watch(void* arg) {
  auto* self = static_cast<TestCall*>(arg);
  const auto heard = self->media_ ? self->media_->last_received() : std::nullopt;
  const auto since = heard ? std::max(*heard, *self->connected_at_) : *self->connected_at_;
  if (std::chrono::steady_clock::now() - since < kMediaSilenceLimit) {
    tmr_start(&self->media_watch_, kMediaWatchPeriodMs, &TestCall::on_media_watch, self);
    return;
  }
  self->charged_until_ = since;
  const std::string why =
      "no media from the phone for " + std::to_string(kMediaSilenceLimit.count()) + " s, ended with BYE";
  self->finish(why.c_str());
}

void TestCall::on_close(int err, const struct sip_msg* msg, void* arg) {
  auto* self = static_cast<TestCall*>(arg);
  std::string why = err != 0 ? std::strerror(err) : "hung up";
  if (msg != nullptr && msg->scode != 0) {
    why = std::to_string(msg->scode) + ' ' + printable(text_of(msg->reason));
  }
  // The session is gone; releasing it again must not send anything.
  self->session_ = static_cast<struct sipsess*>(mem_deref(self->session_));
  self->finish(why.c_str());
}

void TestCall::finish(const char* why) {
  if (finished_) {
    return;
  }
  finished_ = true;
  tmr_cancel(&timer_);
  tmr_cancel(&media_watch_);
  std::int64_t seconds = -1;
  if (connected_at_) {
    const auto end = charged_until_.value_or(std::chrono::steady_clock::now());
    seconds = std::chrono::duration_cast<std::chrono::seconds>(end - *connected_at_).count();
  }
  logf("call of %s ended (%s)%s", account_.c_str(), why,
       media_ ? (", " + std::to_string(media_->echoed_packets()) + " RTP packets echoed").c_str() : "");
  if (seconds >= 0) {
    logf("call of %s charged for %lld s", account_.c_str(), static_cast<long long>(seconds));
    service_.charge(account_, seconds);
  }
  service_.remove_call(this);
}

}  // namespace tellaro::service
