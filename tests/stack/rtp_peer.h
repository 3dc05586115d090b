// The far end's RTP socket in tests against sipp: sipp speaks SIP and its
// descriptions point here, so the test reads every packet the phone sends as
// it is on the wire and decides what the phone receives.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "stack/codec.h"

namespace tellaro::stack::test {

class RtpPeer {
 public:
  struct Packet {
    int pt = 0;
    bool marker = false;
    std::uint16_t seq = 0;
    std::uint32_t ts = 0;
    std::uint32_t ssrc = 0;
    std::uint16_t source_port = 0;
  };

  // Binds a free port on 127.0.0.1 and starts receiving.
  RtpPeer();
  ~RtpPeer();
  RtpPeer(const RtpPeer&) = delete;
  RtpPeer& operator=(const RtpPeer&) = delete;

  std::uint16_t port() const { return port_; }
  // Sends each packet back to where it came from, as it came.
  void Echo() { echo_ = true; }
  // Sends a PCMU sine of `freq` Hz as payload type `pt`, one packet every
  // 20 ms, to whoever sent the last packet.
  void SendPcmuTone(int pt, double freq);

  std::vector<Packet> Received() const;
  // The audio of every PCMU and PCMA packet received, decoded in arrival order.
  std::vector<std::int16_t> HeardG711() const;
  // Waits until `count` packets have arrived; false after `timeout`.
  bool WaitForPackets(std::size_t count, std::chrono::seconds timeout = std::chrono::seconds(20)) const;

 private:
  void Run();
  void SendToneFrame();

  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<bool> echo_{false};
  std::atomic<int> tone_pt_{-1};
  std::atomic<double> tone_freq_{0.0};
  sockaddr_in last_sender_{};
  bool have_sender_ = false;
  std::uint16_t tone_seq_ = 1000;
  std::uint32_t tone_ts_ = 5000;
  std::uint64_t tone_samples_ = 0;
  std::unique_ptr<CodecSession> encoder_;
  std::unique_ptr<CodecSession> pcmu_decoder_;
  std::unique_ptr<CodecSession> pcma_decoder_;
  mutable std::mutex mutex_;
  std::vector<Packet> received_;
  std::vector<std::int16_t> heard_;
  std::thread thread_;
};

}  // namespace tellaro::stack::test
