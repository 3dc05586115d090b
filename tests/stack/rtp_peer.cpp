/*
 * A loopback RTP peer for tests. The constructor binds a UDP socket and starts a thread running
 * Run, which polls every 5 ms, parses each RTP header and decodes PCMU or PCMA payloads. Run
 * stores each packet and its audio under mutex_ and, if echo_ is set, sends the packet back. Once
 * SendPcmuTone sets a payload type and some packet has arrived, Run also sends one 20 ms frame to
 * the last sender on each tick. The test thread reads only copies taken under the lock, and the
 * destructor stops and joins the thread before closing the socket.
 */
#include "rtp_peer.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <numbers>
#include <span>

#include "stack/g711_codec.h"
#include "support/loopback_udp.h"

namespace tellaro::stack::test {

namespace {

// The fixed RTP header; the parser takes the payload to start right after it.
constexpr std::size_t kHeaderSize = 12;
// 20 ms of audio at 8000 samples per second.
constexpr std::size_t kFrameSamples = 160;

}  // namespace

RtpPeer::RtpPeer()
    : encoder_(MakePcmuCodec()->NewSession()),
      pcmu_decoder_(MakePcmuCodec()->NewSession()),
      pcma_decoder_(MakePcmaCodec()->NewSession()) {
  // Fills port_ with the bound port that port() reports.
  fd_ = testing::BindLoopbackUdp(&port_);
  // Started last, once the socket and codec sessions exist, because Run uses them at once.
  thread_ = std::thread([this] { Run(); });
}

// Run sees stop_ within one 5 ms poll, so the join is quick, and the socket is closed only after
// the thread stops using it.
RtpPeer::~RtpPeer() {
  stop_ = true;
  thread_.join();
  ::close(fd_);
}

void RtpPeer::SendPcmuTone(int pt, double freq) {
  // The frequency is stored before the payload type because tone_pt_ >= 0 is what starts sending,
  // so the first frame already uses the new frequency.
  tone_freq_ = freq;
  tone_pt_ = pt;
}

std::vector<RtpPeer::Packet> RtpPeer::Received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

std::vector<std::int16_t> RtpPeer::HeardG711() const {
  std::lock_guard lock(mutex_);
  return heard_;
}

// Polls every 20 ms, copying the list each time; it returns false only once the deadline has
// passed with fewer than count packets.
bool RtpPeer::WaitForPackets(std::size_t count, std::chrono::seconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (Received().size() < count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

void RtpPeer::Run() {
  auto next_frame = std::chrono::steady_clock::now();
  std::uint8_t buffer[2048];
  while (!stop_) {
    pollfd pfd{fd_, POLLIN, 0};
    ::poll(&pfd, 1, 5);
    if (pfd.revents & POLLIN) {
      sockaddr_in from{};
      socklen_t length = sizeof from;
      const ssize_t n = ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
      // Anything shorter than a header or not RTP version 2 is dropped unrecorded and is not
      // echoed.
      if (n >= static_cast<ssize_t>(kHeaderSize) && (buffer[0] >> 6) == 2) {
        Packet packet;
        packet.marker = (buffer[1] & 0x80) != 0;
        packet.pt = buffer[1] & 0x7f;
        packet.seq = static_cast<std::uint16_t>(buffer[2] << 8 | buffer[3]);
        packet.ts = static_cast<std::uint32_t>(buffer[4]) << 24 | static_cast<std::uint32_t>(buffer[5]) << 16 |
                    static_cast<std::uint32_t>(buffer[6]) << 8 | buffer[7];
        packet.ssrc = static_cast<std::uint32_t>(buffer[8]) << 24 | static_cast<std::uint32_t>(buffer[9]) << 16 |
                      static_cast<std::uint32_t>(buffer[10]) << 8 | buffer[11];
        packet.source_port = ntohs(from.sin_port);
        // The sender is read and written only on this thread, so it needs no lock.
        last_sender_ = from;
        have_sender_ = true;
        std::int16_t pcm[2048];
        std::size_t decoded = 0;
        if (packet.pt == 0 || packet.pt == 8) {
          const std::span payload(buffer + kHeaderSize, static_cast<std::size_t>(n) - kHeaderSize);
          // For other payload types decoded stays 0, so those packets add no samples to heard_.
          decoded = (packet.pt == 0 ? pcmu_decoder_ : pcma_decoder_)->Decode(payload, pcm);
        }
        {
          std::lock_guard lock(mutex_);
          received_.push_back(packet);
          heard_.insert(heard_.end(), pcm, pcm + decoded);
        }
        if (echo_)
          ::sendto(fd_, buffer, static_cast<std::size_t>(n), 0, reinterpret_cast<sockaddr*>(&from), sizeof from);
      }
    }
    // next_frame advances by a fixed 20 ms instead of jumping to now, so a late poll is made up on
    // the next loop. While idle it follows the clock, so the first frame goes out at once.
    if (tone_pt_ >= 0 && have_sender_ && std::chrono::steady_clock::now() >= next_frame) {
      SendToneFrame();
      next_frame += std::chrono::milliseconds(20);
    } else if (tone_pt_ < 0 || !have_sender_) {
      next_frame = std::chrono::steady_clock::now();
    }
  }
}

void RtpPeer::SendToneFrame() {
  std::int16_t pcm[kFrameSamples];
  // tone_samples_ keeps counting across frames, so the sine continues without a phase jump from
  // one packet to the next; the peak is 8000.
  for (std::size_t i = 0; i < kFrameSamples; ++i, ++tone_samples_)
    pcm[i] = static_cast<std::int16_t>(
        std::lround(8000.0 * std::sin(2.0 * std::numbers::pi * tone_freq_ * static_cast<double>(tone_samples_) / 8000.0)));
  std::uint8_t packet[kHeaderSize + kFrameSamples];
  packet[0] = 0x80;
  packet[1] = static_cast<std::uint8_t>(tone_pt_ & 0x7f);
  packet[2] = static_cast<std::uint8_t>(tone_seq_ >> 8);
  packet[3] = static_cast<std::uint8_t>(tone_seq_);
  for (int i = 0; i < 4; ++i) packet[4 + i] = static_cast<std::uint8_t>(tone_ts_ >> (24 - 8 * i));
  // The SSRC is the same fixed value in every tone packet.
  for (int i = 0; i < 4; ++i) packet[8 + i] = static_cast<std::uint8_t>(0x5eed1234u >> (24 - 8 * i));
  const std::size_t size = encoder_->Encode(pcm, std::span(packet).subspan(kHeaderSize));
  ::sendto(fd_, packet, kHeaderSize + size, 0, reinterpret_cast<sockaddr*>(&last_sender_), sizeof last_sender_);
  ++tone_seq_;
  // The timestamp rises by 160 per frame, matching the 8000 Hz clock and 20 ms frames.
  tone_ts_ += kFrameSamples;
}

}  // namespace tellaro::stack::test
