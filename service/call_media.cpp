/*
 * Runs one test call's RTP endpoint on the libre event loop. Open binds a scrambled RTP/RTCP
 * socket. The receive handlers stamp each arrival and, in echo mode, send every packet back to its
 * sender. Announce instead runs a 20 ms timer that builds G.711 tone frames for the address set by
 * SetRemote. The timer path and the receive path share the mode, the remote address, the RTP
 * timestamp and the sample counter.
 */
#include "call_media.h"

#include <netinet/in.h>
#include <rem_g711.h>

#include <cmath>
#include <cstring>
#include <numbers>

#include "log.h"

namespace tellaro::service {
namespace {

constexpr std::uint16_t kFirstPort = 16384;
constexpr std::uint16_t kLastPort = 32767;
constexpr std::uint32_t kFrameSamples = 160;  // 20 ms at 8 kHz
constexpr std::uint64_t kFrameMs = 20;
constexpr double kSampleRate = 8000.0;

// A three-tone rising signal, then silence: 0.3 s per tone, repeated every 2 s.
double ToneAt(std::uint64_t sample) {
  constexpr double kTones[] = {950.0, 1400.0, 1800.0};
  // The pattern repeats every 16000 samples (2 s at 8 kHz), and each tone lasts 2400 samples.
  // Example: sample 5000 gives tone 2, which is 1800 Hz. Sample 9000 gives tone 3, which is
  // silence until the period ends.
  const std::uint64_t position = sample % 16000;
  const std::uint64_t tone = position / 2400;
  if (tone >= 3) {
    return 0.0;
  }
  const double t = static_cast<double>(sample) / kSampleRate;
  return 0.3 * std::sin(2.0 * std::numbers::pi * kTones[tone] * t);
}

}  // namespace

std::unique_ptr<CallMedia> CallMedia::Open(const std::string& address, std::string call_id) {
  std::unique_ptr<CallMedia> media(new CallMedia());
  // The timer is set up before anything can fail, so the destructor's tmr_cancel is sound when a
  // failed Open drops the object.
  tmr_init(&media->frame_timer_);
  struct sa local {};
  int err = sa_set_str(&local, address.c_str(), 0);
  if (err == 0) {
    err = rtp_listen(&media->rtp_, IPPROTO_UDP, &local, kFirstPort, kLastPort, true, &CallMedia::OnRtp,
                     &CallMedia::OnRtcp, media.get());
  }
  if (err == 0) {
    err = media->scrambler_.Attach(static_cast<struct udp_sock*>(rtp_sock(media->rtp_)), std::move(call_id));
  }
  if (err != 0) {
    Logf("cannot open an RTP socket on %s: %s", address.c_str(), std::strerror(err));
    return nullptr;
  }
  return media;
}

CallMedia::~CallMedia() {
  tmr_cancel(&frame_timer_);
  mem_deref(rtp_);
}

std::uint16_t CallMedia::port() const { return sa_port(rtp_local(rtp_)); }

void CallMedia::SetRemote(const std::string& address, std::uint16_t port) {
  have_remote_ = sa_set_str(&remote_, address.c_str(), port) == 0 && port != 0;
}

void CallMedia::SetFormats(const std::vector<PayloadFormat>& formats) {
  for (const PayloadFormat& format : formats) {
    if (format.rtpmap.rfind("telephone-event/", 0) == 0) {
      event_payload_type_ = format.payload_type;
      return;
    }
  }
}

void CallMedia::NoteEvent(const struct rtp_header* hdr, const struct mbuf* mb) {
  // RFC 4733: event code, then the end bit in the top bit of the next byte.
  constexpr char kDigits[] = "0123456789*#ABCD";
  if (hdr->pt != event_payload_type_ || mbuf_get_left(mb) < 4) {
    return;
  }
  const std::uint8_t* payload = mbuf_buf(mb);
  const bool end = (payload[1] & 0x80) != 0;
  // Only the end packet of event codes 0 to 15 is logged. The repeated end packets of one event
  // share its RTP timestamp, so a digit arriving as three end packets with one timestamp gives one
  // log line.
  if (!end || payload[0] >= 16 || (have_event_timestamp_ && event_timestamp_ == hdr->ts)) {
    return;
  }
  have_event_timestamp_ = true;
  event_timestamp_ = hdr->ts;
  Logf("DTMF digit %c received", kDigits[payload[0]]);
}

void CallMedia::Announce(int payload_type) {
  mode_ = Mode::kAnnounce;
  payload_type_ = payload_type;
  next_frame_ms_ = tmr_jiffies();
  tmr_start(&frame_timer_, 0, &CallMedia::OnFrameTimer, this);
}

void CallMedia::Echo() {
  mode_ = Mode::kEcho;
  tmr_cancel(&frame_timer_);
}

void CallMedia::OnFrameTimer(void* arg) {
  auto* self = static_cast<CallMedia*>(arg);
  // Catch up on frames a busy loop delayed, so the stream keeps its rate.
  const std::uint64_t now = tmr_jiffies();
  // Example: the next frame is due at N and the timer runs at N+45. Frames for N, N+20 and N+40 go
  // out, next_frame_ms_ becomes N+60, and the timer is rearmed for 15 ms.
  while (self->next_frame_ms_ <= now) {
    self->SendToneFrame();
    self->next_frame_ms_ += kFrameMs;
  }
  tmr_start(&self->frame_timer_, self->next_frame_ms_ - now, &CallMedia::OnFrameTimer, self);
}

void CallMedia::SendToneFrame() {
  if (!have_remote_) {
    return;
  }
  struct mbuf* mb = mbuf_alloc(RTP_HEADER_SIZE + kFrameSamples);
  if (mb == nullptr) {
    return;
  }
  mb->pos = RTP_HEADER_SIZE;
  mb->end = RTP_HEADER_SIZE;
  for (std::uint32_t i = 0; i < kFrameSamples; ++i) {
    const auto pcm = static_cast<std::int16_t>(ToneAt(sample_++) * 32767.0);
    mbuf_write_u8(mb, payload_type_ == 8 ? g711_pcm2alaw(pcm) : g711_pcm2ulaw(pcm));
  }
  mb->pos = RTP_HEADER_SIZE;
  // The marker bit is set only on the first frame, while timestamp_ is still 0. After that the
  // timestamp grows by 160 per frame.
  rtp_send(rtp_, &remote_, false, timestamp_ == 0, static_cast<std::uint8_t>(payload_type_), timestamp_, mb);
  timestamp_ += kFrameSamples;
  mem_deref(mb);
}

void CallMedia::OnRtp(const struct sa* src, const struct rtp_header* hdr, struct mbuf* mb, void* arg) {
  auto* self = static_cast<CallMedia*>(arg);
  self->last_received_ = std::chrono::steady_clock::now();
  if (self->mode_ != Mode::kEcho) {
    return;
  }
  // The sender's address becomes the remote, so the echo follows wherever the phone actually sends
  // from.
  self->remote_ = *src;
  self->have_remote_ = true;
  self->NoteEvent(hdr, mb);
  // Marker, payload type and timestamp are copied from the received header, and echoed_ counts
  // only sends that succeed.
  if (rtp_send(self->rtp_, src, false, hdr->m, hdr->pt, hdr->ts, mb) == 0) {
    ++self->echoed_;
  }
}

void CallMedia::OnRtcp(const struct sa*, struct rtcp_msg*, void* arg) {
  static_cast<CallMedia*>(arg)->last_received_ = std::chrono::steady_clock::now();
}

}  // namespace tellaro::service
