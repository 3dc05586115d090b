/*
 * Carries one call's audio over RTP. Create opens the RTP/RTCP socket pair and adds the offered
 * codecs and telephone-event to the SDP media. After each SDP exchange, Update chooses the send
 * codec and decoders and decides whether sending is active. The audio thread calls PutFrame and
 * GetFrame, while libre's thread delivers packets through OnRtp. tx_mutex_ and rx_mutex_ divide
 * what the two threads share. DTMF is queued in telev and sent by a timer that polls it every
 * frame. Close releases the timer, buffers, hooks and sockets in that order, and runs again from
 * the destructor.
 */
#include "stack/audio_stream.h"

#include "stack/static_payload_types.h"

#include <re.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace tellaro::stack {

namespace {

// The frame length: advertised as ptime, given to telev, and the DTMF poll period.
constexpr unsigned kFrameMs = 20;
constexpr int kPreferredTelevPt = 101;
// With no configured port, libre picks a pair from 20000 up to 22000.
constexpr std::uint16_t kAnyPortStart = 20000;
constexpr std::uint16_t kAnyPortRange = 2000;
// Pairs tried upwards from a configured port when it is taken.
constexpr unsigned kPortPairs = 100;
// The largest encoded frame: 20 ms of 16-bit samples at 16 kHz.
constexpr std::size_t kMaxPayload = 640;

const char kTelevName[] = "telephone-event";

// RTP on an even port, RTCP on the next one: libre puts RTP on the even port
// of the range it is given.
int ListenRtp(struct rtp_sock** rtp, const sa& address, std::uint16_t port_start, rtp_recv_h* on_rtp, rtcp_recv_h* on_rtcp,
              void* arg) {
  if (port_start == 0)
    return rtp_listen(rtp, IPPROTO_UDP, &address, kAnyPortStart, kAnyPortStart + kAnyPortRange, true, on_rtp, on_rtcp,
                      arg);
  int err = EADDRINUSE;
  // Rounds up to an even port: 4001 becomes 4002, while 4000 stays 4000.
  unsigned port = (port_start + 1u) & ~1u;
  // Tries at most 100 pairs, stopping before the RTCP port would pass 65535; err keeps the last
  // failure.
  for (unsigned tries = 0; tries < kPortPairs && port + 1 <= 65535; ++tries, port += 2) {
    err = rtp_listen(rtp, IPPROTO_UDP, &address, static_cast<std::uint16_t>(port), static_cast<std::uint16_t>(port + 1),
                     true, on_rtp, on_rtcp, arg);
    if (!err) break;
  }
  return err;
}

// Arrivals and playout are timed on one clock, whichever thread they run on.
double SteadyMs() {
  // A steady clock, so changes to the wall clock cannot disturb playout timing.
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

struct AudioStream::TelevTimer {
  tmr timer;
};

Status AudioStream::Create(const CodecRegistry& codecs, sdp_session* sdp, const sa& address, std::uint16_t port_start,
                           std::shared_ptr<const MediaHooks> hooks, std::shared_ptr<AudioStream>* out) {
  std::shared_ptr<AudioStream> stream(new AudioStream());
  stream->telev_timer_ = std::make_unique<TelevTimer>();
  tmr_init(&stream->telev_timer_->timer);
  // The enabled codecs in their order; this order decides which codec wins a shared payload type
  // and a match in Negotiated.
  stream->offered_ = codecs.Enabled();
  if (stream->offered_.empty()) return Status::Invalid("no codec enabled");

  // RFC 3550: the first timestamp is random (libre picks the first sequence number).
  stream->tx_ts_ = rand_u32();
  // The callbacks get a raw pointer to the stream; Close, run by the destructor, releases the
  // socket before the stream goes.
  int err = ListenRtp(&stream->rtp_, address, port_start, &AudioStream::OnRtp, &AudioStream::OnRtcp, stream.get());
  if (err) return Status::FromErrno(err, "cannot open RTP port");

  // The SDP carries the port actually bound, which may be above port_start.
  err = sdp_media_add(&stream->media_, sdp, sdp_media_audio, sa_port(rtp_local(stream->rtp_)), sdp_proto_rtpavp);
  if (err) return Status::FromErrno(err, "cannot describe audio");
  sdp_media_set_lattr(stream->media_, true, sdp_attr_ptime, "%u", kFrameMs);
  std::vector<bool> used(128, false);
  for (const auto& codec : stream->offered_) {
    const auto& info = codec->Info();
    // Masking keeps the index inside the 128 entries; the first codec with a payload type keeps
    // it.
    if (used[info.payload_type & 0x7f]) continue;  // two codecs may not share a payload type
    used[info.payload_type & 0x7f] = true;
    char id[16];
    std::snprintf(id, sizeof id, "%u", static_cast<unsigned>(info.payload_type));
    err = sdp_format_add(nullptr, stream->media_, false, id, info.encoding.c_str(), info.rtp_clock_rate, 1, nullptr,
                         nullptr, nullptr, false, info.fmtp.empty() ? nullptr : "%s", info.fmtp.c_str());
    if (err) return Status::FromErrno(err, "cannot describe codec");
  }
  int telev_pt = kPreferredTelevPt;
  // Uses 101 unless a codec holds it; otherwise it takes the lowest free type from 96 upward. For
  // example, with 101 and 96 taken, it picks 97.
  for (int pt = 96; used[static_cast<std::size_t>(telev_pt)] && pt < 128; ++pt) telev_pt = pt;
  char telev_id[16];
  std::snprintf(telev_id, sizeof telev_id, "%d", telev_pt);
  err = sdp_format_add(nullptr, stream->media_, false, telev_id, kTelevName, 8000, 1, nullptr, nullptr, nullptr, false,
                       "0-15");
  if (err) return Status::FromErrno(err, "cannot describe telephone events");

  err = telev_alloc(&stream->telev_, kFrameMs);
  if (err) return Status::FromErrno(err, "cannot create audio buffers");

  // Sized for the header plus the largest encoded frame; Encode writes just after the header.
  stream->tx_mb_ = mbuf_alloc(RTP_HEADER_SIZE + kMaxPayload);
  if (!stream->tx_mb_) return Status::FromErrno(ENOMEM, "cannot create audio buffers");
  stream->tx_remote_ = std::make_unique<sa>();
  // The audio thread sends through this copy, which Close clears under tx_mutex_ so PutFrame stops
  // before the socket is freed.
  stream->tx_rtp_ = stream->rtp_;

  Status status = stream->rtp_hook_.Attach(static_cast<udp_sock*>(rtp_sock(stream->rtp_)));
  if (status.ok()) status = stream->rtcp_hook_.Attach(static_cast<udp_sock*>(rtcp_sock(stream->rtp_)));
  if (!status.ok()) return status;
  stream->SetHooks(std::move(hooks));
  *out = std::move(stream);
  return Status();
}

Status AudioStream::CheckPorts(const sa& address, std::uint16_t port_start) {
  struct rtp_sock* rtp = nullptr;
  // A probe: the pair is opened and released at once, and the null argument means no stream would
  // receive packets.
  const int err = ListenRtp(&rtp, address, port_start, &AudioStream::OnRtp, &AudioStream::OnRtcp, nullptr);
  mem_deref(rtp);
  if (err) return Status::FromErrno(err, "cannot open RTP port " + std::to_string(port_start));
  return Status();
}

AudioStream::~AudioStream() { Close(); }

void AudioStream::Close() {
  // The timer goes first so PollTelev cannot run on the telev freed below.
  if (telev_timer_) tmr_cancel(&telev_timer_->timer);
  {
    // The audio thread stops sending before the socket goes.
    std::lock_guard lock(tx_mutex_);
    tx_codec_.reset();
    tx_rtp_ = nullptr;
    tx_mb_ = static_cast<mbuf*>(mem_deref(tx_mb_));
  }
  // Hooks detach while the sockets they are attached to still exist.
  rtp_hook_.Detach();
  rtcp_hook_.Detach();
  rtp_ = static_cast<struct rtp_sock*>(mem_deref(rtp_));
  media_ = static_cast<sdp_media*>(mem_deref(media_));
  telev_ = static_cast<telev*>(mem_deref(telev_));
  active_ = false;
  std::lock_guard lock(rx_mutex_);
  receive_.Configure(clock_rate_, {});
}

void AudioStream::SetHooks(std::shared_ptr<const MediaHooks> hooks) {
  // The audio thread's sending runs the RTP socket's hooks.
  std::lock_guard lock(tx_mutex_);
  if (!hooks) {
    rtp_hook_.SetHooks(nullptr);
    rtcp_hook_.SetHooks(nullptr);
    return;
  }
  // Aliasing pointers aim at the rtp and rtcp members but share ownership of the whole MediaHooks,
  // so it lives as long as either hook holds it.
  rtp_hook_.SetHooks(std::shared_ptr<const DatagramHooks>(hooks, &hooks->rtp));
  rtcp_hook_.SetHooks(std::shared_ptr<const DatagramHooks>(hooks, &hooks->rtcp));
}

std::uint16_t AudioStream::rtp_port() const { return sa_port(rtp_local(rtp_)); }

udp_sock* AudioStream::rtp_socket() const { return static_cast<udp_sock*>(rtp_sock(rtp_)); }

udp_sock* AudioStream::rtcp_socket() const { return static_cast<udp_sock*>(rtcp_sock(rtp_)); }

void AudioStream::SetStunClient(StunClient* client) {
  rtp_hook_.SetStunClient(client);
  rtcp_hook_.SetStunClient(client);
}

void AudioStream::Advertise(const sa& rtp, const sa& rtcp) {
  sdp_media_set_laddr(media_, &rtp);
  sdp_media_set_laddr_rtcp(media_, &rtcp);
}

std::vector<AudioStream::Match> AudioStream::Negotiated() const {
  std::vector<Match> matches;
  // Walks the remote side's format list in its order, so the first match is the one the peer lists
  // first.
  for (le* item = list_head(sdp_media_format_lst(media_, false)); item; item = item->next) {
    const auto* fmt = static_cast<const sdp_format*>(item->data);
    if (!fmt->sup) continue;
    const char* name = fmt->name;
    unsigned rate = fmt->srate;
    // A static payload type can arrive without a name; the static table supplies its encoding and
    // clock rate.
    if (!name) {
      const StaticPayloadType* known = FindStaticPayloadType(fmt->pt);
      if (!known) continue;
      name = known->encoding;
      rate = known->clock_rate;
    }
    for (const auto& candidate : offered_) {
      const auto& info = candidate->Info();
      // A match needs the same encoding name, ignoring case, and the same RTP clock rate; the
      // first offered codec that fits wins.
      if (strcasecmp(info.encoding.c_str(), name) == 0 && info.rtp_clock_rate == rate) {
        matches.push_back({fmt->pt, candidate});
        break;
      }
    }
  }
  return matches;
}

bool AudioStream::HasCommonCodec() const { return media_ && !Negotiated().empty(); }

void AudioStream::Update() {
  telev_pt_ = -1;
  for (le* item = list_head(sdp_media_format_lst(media_, false)); item && telev_pt_ < 0; item = item->next) {
    const auto* fmt = static_cast<const sdp_format*>(item->data);
    if (fmt->sup && fmt->name && strcasecmp(fmt->name, kTelevName) == 0) telev_pt_ = fmt->pt;
  }
  const std::vector<Match> matches = Negotiated();
  const sa* remote = sdp_media_raddr(media_);
  const int dir = sdp_media_dir(media_);
  // The peer holds the call when its direction does not include receiving, as with sendonly or
  // inactive.
  remote_hold_ = (sdp_media_rdir(media_) & SDP_RECVONLY) == 0;
  const bool was_active = active_;
  // Sending needs a common codec, a set remote address, a direction other than inactive, and
  // neither side on hold.
  active_ = !matches.empty() && remote && sa_isset(remote, SA_ALL) && dir != SDP_INACTIVE && !local_hold_ &&
            !remote_hold_;
  {
    std::lock_guard lock(tx_mutex_);
    // Sending starts again after a pause: a new talk spurt.
    if (active_ && !was_active) tx_spurt_start_ = true;
    tx_active_ = active_;
    // Copied under the lock because PutFrame reads the remote address on the audio thread.
    if (active_) *tx_remote_ = *remote;
  }
  // With no common codec, the previous codec setup stays as it was.
  if (matches.empty()) return;
  std::vector<int> rx_pts;
  for (const auto& match : matches) rx_pts.push_back(match.pt);
  // Codec sessions and decoders are rebuilt only when the send type or the set of receive types
  // changes, so a repeated offer keeps their state.
  if (tx_pt_ != matches.front().pt || rx_pts != rx_pts_) {
    const CodecInfo& tx_info = matches.front().codec->Info();
    {
      std::lock_guard lock(tx_mutex_);
      tx_codec_ = matches.front().codec->NewSession();
      // The send codec's sample rate becomes the stream's rate, and every decoder delivers at that
      // rate.
      clock_rate_ = tx_info.sample_rate;
      tx_rtp_clock_ = tx_info.rtp_clock_rate;
      tx_pt_ = matches.front().pt;
    }
    std::vector<ReceivePath::Decoder> decoders;
    for (const auto& match : matches) {
      const CodecInfo& info = match.codec->Info();
      // A decoder at another rate gets a resampler; for example, an 8000 Hz decoder beside a 16000
      // Hz send codec is resampled to 16000.
      decoders.push_back(
          {match.pt, info.rtp_clock_rate, info.sample_rate, match.codec->NewSession(),
           info.sample_rate == clock_rate_ ? nullptr : std::make_unique<Resampler>(info.sample_rate, clock_rate_)});
    }
    {
      std::lock_guard lock(rx_mutex_);
      receive_.Configure(clock_rate_, std::move(decoders));
    }
    // A table indexed by payload type that OnRtp checks to drop types not negotiated.
    rx_accepts_.fill(false);
    for (int pt : rx_pts) rx_accepts_[static_cast<std::size_t>(pt & 0x7f)] = true;
    rx_pts_ = std::move(rx_pts);
    rtcp_set_srate(rtp_, tx_info.rtp_clock_rate, tx_info.rtp_clock_rate);
  }
  // RTCP starts only once, the first time the remote address is known.
  if (!rtcp_started_ && remote && sa_isset(remote, SA_ALL)) {
    sa rtcp_peer;
    sdp_media_raddr_rtcp(media_, &rtcp_peer);
    rtcp_start(rtp_, "tellaro", &rtcp_peer);
    rtcp_started_ = true;
  }
}

void AudioStream::SetLocalHold(bool hold) {
  local_hold_ = hold;
  // Only the SDP direction changes here; active_ is recomputed at the next Update.
  sdp_media_set_ldir(media_, hold ? SDP_SENDONLY : SDP_SENDRECV);
}

void AudioStream::PutFrame(std::span<const std::int16_t> frame) {
  std::lock_guard lock(tx_mutex_);
  // Before the first codec choice, or after Close, frames are dropped.
  if (!tx_codec_ || !tx_rtp_) return;
  const std::size_t size =
      tx_codec_->Encode(frame, std::span(tx_mb_->buf + RTP_HEADER_SIZE, tx_mb_->size - RTP_HEADER_SIZE));
  // An empty encoding sends nothing and leaves the timestamp where it was.
  if (size == 0) return;
  // While inactive, frames are encoded but not sent, and the timestamp still advances below, so
  // RTP time keeps running through a hold.
  if (tx_active_) {
    tx_mb_->pos = RTP_HEADER_SIZE;
    tx_mb_->end = RTP_HEADER_SIZE + size;
    rtp_send(tx_rtp_, tx_remote_.get(), false, tx_spurt_start_, static_cast<std::uint8_t>(tx_pt_), tx_ts_, tx_mb_);
    tx_spurt_start_ = false;
  }
  // RTP time runs at the payload's clock, which for G.722 is half its sample rate.
  tx_ts_ += static_cast<std::uint32_t>(frame.size() * tx_rtp_clock_ / clock_rate_);
}

Status AudioStream::SendDtmf(const std::string& digits) {
  if (!active_ || telev_pt_ < 0) return Status::Invalid("no telephone-event media");
  for (char digit : digits) {
    const int code = telev_digit2code(digit);
    // Digits before an invalid one stay queued.
    if (code < 0) return Status::Invalid("not a DTMF digit");
    // Each digit is queued as a start followed by an end.
    int err = telev_send(telev_, code, false);
    if (!err) err = telev_send(telev_, code, true);
    if (err) return Status::FromErrno(err, "cannot queue DTMF");
  }
  // A running timer already polls, because PollTelev restarts it after each packet it sends.
  if (!tmr_isrunning(&telev_timer_->timer))
    tmr_start(&telev_timer_->timer, kFrameMs, &AudioStream::OnTelevTimer, this);
  return Status();
}

void AudioStream::OnTelevTimer(void* arg) { static_cast<AudioStream*>(arg)->PollTelev(); }

void AudioStream::PollTelev() {
  mbuf* mb = mbuf_alloc(RTP_HEADER_SIZE + 16);
  if (!mb) return;
  mb->pos = mb->end = RTP_HEADER_SIZE;
  bool marker = false;
  const int err = telev_poll(telev_, &marker, mb);
  const bool produced = err == 0 && mb->end > RTP_HEADER_SIZE;
  if (produced) {
    std::lock_guard lock(tx_mutex_);
    // The marker opens a new event, and every packet of that event carries the audio timestamp
    // taken at its start.
    if (marker) telev_ts_ = tx_ts_;
    const sa* remote = sdp_media_raddr(media_);
    mb->pos = RTP_HEADER_SIZE;
    // Sent on rtp_ to the SDP's remote address, not on the audio thread's copy.
    if (remote && telev_pt_ >= 0)
      rtp_send(rtp_, remote, false, marker, static_cast<std::uint8_t>(telev_pt_), telev_ts_, mb);
  }
  mem_deref(mb);
  // Polling stops once telev has nothing to send; the next SendDtmf starts it again.
  if (produced) tmr_start(&telev_timer_->timer, kFrameMs, &AudioStream::OnTelevTimer, this);
}

void AudioStream::OnRtp(const sa*, const rtp_header* hdr, mbuf* mb, void* arg) {
  auto* self = static_cast<AudioStream*>(arg);
  // Every arrival counts, including telephone events and payload types that are then dropped.
  self->last_received_ms_ = tmr_jiffies();
  if (static_cast<int>(hdr->pt) == self->telev_pt_ && self->telev_pt_ >= 0) {
    int event = -1;
    bool end = false;
    if (telev_recv(self->telev_, mb, &event, &end) != 0 || event < 0) return;
    // A digit counts once for repeated packets of one event; the same event starting again after
    // an end, such as '5' pressed twice, counts again.
    const bool is_new = event != self->last_rx_event_ || (self->last_rx_end_ && !end);
    if (is_new) {
      const int digit = telev_code2digit(event);
      if (digit > 0) self->received_dtmf_.push_back(static_cast<char>(digit));
    }
    self->last_rx_event_ = event;
    self->last_rx_end_ = end;
    return;
  }
  // Payload types outside the negotiated set are dropped.
  if (!self->rx_accepts_[hdr->pt & 0x7f]) return;
  const double arrival_ms = SteadyMs();
  RtpPacket packet;
  packet.sequence = hdr->seq;
  packet.timestamp = hdr->ts;
  packet.ssrc = hdr->ssrc;
  packet.payload_type = hdr->pt;
  packet.payload = std::span<const std::uint8_t>(mbuf_buf(mb), mbuf_get_left(mb));
  // The playout buffer copies the payload: the audio thread never touches
  // the socket's buffer (libre's reference counts are not atomic).
  std::lock_guard lock(self->rx_mutex_);
  self->receive_.Put(packet, arrival_ms);
}

void AudioStream::OnRtcp(const sa*, rtcp_msg*, void* arg) {
  static_cast<AudioStream*>(arg)->last_received_ms_ = tmr_jiffies();
}

bool AudioStream::GetFrame(std::span<std::int16_t> frame) {
  std::lock_guard lock(rx_mutex_);
  if (receive_.Get(frame, SteadyMs())) return true;
  // With nothing to play, the frame is silence and the result false.
  std::fill(frame.begin(), frame.end(), std::int16_t{0});
  return false;
}

ReceiveStats AudioStream::ReceiveStatistics() {
  std::lock_guard lock(rx_mutex_);
  return receive_.Stats();
}

std::string AudioStream::TakeReceivedDtmf() {
  std::string digits;
  // The swap empties the buffer, so each received digit is handed out once.
  digits.swap(received_dtmf_);
  return digits;
}

}  // namespace tellaro::stack
