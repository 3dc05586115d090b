// The audio of one call: its SDP media line, RTP/RTCP sockets, codecs,
// receive path (playout buffer and concealment) and telephone events, seen
// from the bridge as a MediaPort.
#pragma once

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "stack/codec_registry.h"
#include "stack/datagram_hooks.h"
#include "stack/media_port.h"
#include "stack/receive_path.h"
#include "stack/receive_stats.h"
#include "stack/socket_hook.h"
#include "stack/status.h"

struct sdp_session;
struct sdp_media;
struct rtp_sock;
struct rtp_header;
struct rtcp_msg;
struct telev;
struct mbuf;
struct sa;
struct udp_sock;

namespace tellaro::stack {

class StunClient;

class AudioStream final : public MediaPort {
 public:
  // Opens RTP on `address` at `port_start` and RTCP on the next port (the
  // next free pair above when taken; any free pair when `port_start` is 0)
  // and describes the enabled codecs and telephone-event in `sdp`. Loop
  // thread (or under its lock).
  static Status Create(const CodecRegistry& codecs, sdp_session* sdp, const sa& address, std::uint16_t port_start,
                       std::shared_ptr<const MediaHooks> hooks, std::shared_ptr<AudioStream>* stream);
  // Releases the sockets and buffers; the port then stays silent. Call under
  // the loop lock before the last reference may leave the stack's hands.
  ~AudioStream() override;
  void Close();

  // Whether RTP/RTCP can be opened from `port_start` as Create opens them.
  static Status CheckPorts(const sa& address, std::uint16_t port_start);

  // Applies the negotiated SDP: codec, remote address, direction.
  void Update();
  // Whether the remote description names a codec this stream offers.
  bool HasCommonCodec() const;
  void SetLocalHold(bool hold);
  bool active() const { return active_; }
  bool local_hold() const { return local_hold_; }
  bool remote_hold() const { return remote_hold_; }
  void SetHooks(std::shared_ptr<const MediaHooks> hooks);
  Status SendDtmf(const std::string& digits);
  std::string TakeReceivedDtmf();
  std::uint16_t rtp_port() const;
  udp_sock* rtp_socket() const;
  udp_sock* rtcp_socket() const;
  // Lets the sockets' STUN answers reach `client` (null: none).
  void SetStunClient(StunClient* client);
  // Describes the media at the addresses the outside sees them at, which a
  // STUN server told, instead of the sockets' own.
  void Advertise(const sa& rtp, const sa& rtcp);
  // libre's clock (ms) when the last RTP or RTCP packet arrived; 0: none yet.
  std::uint64_t last_received_ms() const { return last_received_ms_; }

  unsigned ClockRate() const override { return clock_rate_; }
  void PutFrame(std::span<const std::int16_t> frame) override;
  bool GetFrame(std::span<std::int16_t> frame) override;

  // How the received audio fares so far. Any thread.
  ReceiveStats ReceiveStatistics();

 private:
  AudioStream() = default;
  struct Match {
    int pt;
    std::shared_ptr<const Codec> codec;
  };
  // The remote formats this stream can decode, in the remote order.
  std::vector<Match> Negotiated() const;
  static void OnRtp(const sa* src, const rtp_header* hdr, mbuf* mb, void* arg);
  static void OnRtcp(const sa* src, rtcp_msg* msg, void* arg);
  static void OnTelevTimer(void* arg);
  void PollTelev();

  std::vector<std::shared_ptr<const Codec>> offered_;
  sdp_media* media_ = nullptr;
  struct rtp_sock* rtp_ = nullptr;
  telev* telev_ = nullptr;
  SocketHook rtp_hook_;
  SocketHook rtcp_hook_;
  int telev_pt_ = -1;
  std::vector<int> rx_pts_;
  std::array<bool, 128> rx_accepts_{};
  bool active_ = false;
  bool local_hold_ = false;
  bool remote_hold_ = false;
  bool rtcp_started_ = false;
  std::uint32_t telev_ts_ = 0;
  struct TelevTimer;
  std::unique_ptr<TelevTimer> telev_timer_;
  std::string received_dtmf_;
  std::uint64_t last_received_ms_ = 0;
  int last_rx_event_ = -1;
  bool last_rx_end_ = true;

  // Shared with the audio thread.
  unsigned clock_rate_ = 8000;
  std::mutex rx_mutex_;
  // One decoder per negotiated payload type: the far end may send any of
  // them, switching from packet to packet.
  ReceivePath receive_;
  // The audio thread sends each frame as it encodes it (libre's RTP sending
  // is safe off its loop thread): no wake-up of the loop thread per frame.
  // The loop thread's telephone events share the sequence numbers and the
  // timestamp, so they are sent under the same lock.
  std::mutex tx_mutex_;
  std::unique_ptr<CodecSession> tx_codec_;
  unsigned tx_rtp_clock_ = 8000;
  struct rtp_sock* tx_rtp_ = nullptr;  // null once closed
  mbuf* tx_mb_ = nullptr;
  std::unique_ptr<sa> tx_remote_;
  bool tx_active_ = false;
  bool tx_spurt_start_ = true;
  int tx_pt_ = -1;
  std::uint32_t tx_ts_ = 0;
};

}  // namespace tellaro::stack
