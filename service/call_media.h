// The media side of one test call: an RTP socket (scrambled on the wire) that either plays a
// short tone announcement or sends every received packet back to where it came from.
#pragma once

#include <re.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "rtp_scrambler.h"
#include "session_description.h"

namespace tellaro::service {

class CallMedia {
 public:
  // Opens an RTP/RTCP socket pair on `address`; nothing (and a log entry) on failure.
  static std::unique_ptr<CallMedia> Open(const std::string& address, std::string call_id);
  ~CallMedia();
  CallMedia(const CallMedia&) = delete;
  CallMedia& operator=(const CallMedia&) = delete;

  std::uint16_t port() const;
  void SetCallId(std::string call_id) { scrambler_.SetCallId(std::move(call_id)); }
  void SetRemote(const std::string& address, std::uint16_t port);
  // Takes the telephone-event payload type from the formats of the call, so that received
  // DTMF digits can be logged.
  void SetFormats(const std::vector<PayloadFormat>& formats);

  // Plays tones as G.711 (payload type 0 = PCMU, 8 = PCMA) to the remote address.
  void Announce(int payload_type);
  // Sends back each received packet, audio and telephone events alike.
  void Echo();

  std::uint64_t echoed_packets() const { return echoed_; }
  // When the last RTP or RTCP packet from the phone arrived; nothing before the first.
  std::optional<std::chrono::steady_clock::time_point> last_received() const { return last_received_; }

 private:
  CallMedia() = default;

  static void OnRtp(const struct sa* src, const struct rtp_header* hdr, struct mbuf* mb, void* arg);
  static void OnRtcp(const struct sa* src, struct rtcp_msg* msg, void* arg);
  static void OnFrameTimer(void* arg);
  void SendToneFrame();
  void NoteEvent(const struct rtp_header* hdr, const struct mbuf* mb);

  enum class Mode { kIdle, kAnnounce, kEcho };

  struct rtp_sock* rtp_ = nullptr;
  RtpScrambler scrambler_;
  struct tmr frame_timer_ {};
  struct sa remote_ {};
  bool have_remote_ = false;
  Mode mode_ = Mode::kIdle;
  int payload_type_ = 0;
  std::uint32_t timestamp_ = 0;
  std::uint64_t sample_ = 0;
  std::uint64_t next_frame_ms_ = 0;
  std::uint64_t echoed_ = 0;
  std::optional<std::chrono::steady_clock::time_point> last_received_;
  int event_payload_type_ = -1;
  // An event's end is sent three times; one log line per event.
  bool have_event_timestamp_ = false;
  std::uint32_t event_timestamp_ = 0;
};

}  // namespace tellaro::service
