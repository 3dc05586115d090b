// A far end talking into a ReceivePath over a simulated network, in virtual
// time, so that playout and concealment are judged without sockets or
// sleeping: the far end encodes a talker in 20 ms packets on its own clock,
// each packet arrives after a delay the test chooses (or never), and the
// listener asks for a frame every 20 ms of its own clock.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "stack/codec.h"
#include "stack/codecs/library_codecs.h"
#include "stack/g711_codec.h"
#include "stack/receive_path.h"

namespace tellaro::stack::test {

// Every codec the stack has, by its Id() ("PCMU/8000/1", "G729/8000/1", ...).
inline const Codec& CodecById(const std::string& id) {
  static const std::vector<std::unique_ptr<Codec>> codecs = [] {
    auto all = MakeLibraryCodecs();
    all.push_back(MakePcmuCodec());
    all.push_back(MakePcmaCodec());
    return all;
  }();
  for (const auto& codec : codecs) {
    if (codec->Info().Id() == id) return *codec;
  }
  throw std::invalid_argument("no codec " + id);
}

// Speech-like audio: voiced stretches of 200 to 600 ms (ten harmonics of a
// pitch between 110 and 220 Hz, fading in and out over 8 ms) between pauses
// of 250 to 500 ms that are either digital silence, as text-to-speech makes,
// or a room's background noise at an RMS of about 30.
class Talker {
 public:
  enum class Pauses { kSilent, kNoisy, kNone };
  Talker(unsigned rate, Pauses pauses, unsigned seed = 1) : rate_(rate), pauses_(pauses), random_(seed) { Plan(); }

  std::int16_t Next() {
    if (left_ == 0) Plan();
    --left_;
    const double t = static_cast<double>(at_++) / rate_;
    if (!voiced_) return pauses_ == Pauses::kSilent ? 0 : static_cast<std::int16_t>(std::lround(noise_(random_)));
    const double ramp = rate_ * 0.008;
    const double edge = std::min({1.0, static_cast<double>(at_ - start_) / ramp, static_cast<double>(left_) / ramp});
    double v = 0.0;
    for (int h = 1; h <= 10; ++h) v += 4000.0 / h * std::sin(2.0 * std::numbers::pi * pitch_ * h * t);
    return static_cast<std::int16_t>(std::lround(std::clamp(v * edge, -32000.0, 32000.0)));
  }

 private:
  void Plan() {
    voiced_ = pauses_ == Pauses::kNone || !voiced_;
    std::uniform_int_distribution<int> ms =
        voiced_ ? std::uniform_int_distribution<int>(200, 600) : std::uniform_int_distribution<int>(250, 500);
    left_ = static_cast<std::size_t>(ms(random_)) * rate_ / 1000;
    start_ = at_;
    pitch_ = std::uniform_real_distribution<double>(110.0, 220.0)(random_);
  }

  const unsigned rate_;
  const Pauses pauses_;
  std::mt19937 random_;
  std::normal_distribution<double> noise_{0.0, 30.0};
  bool voiced_ = false;
  double pitch_ = 150.0;
  std::size_t at_ = 0;
  std::size_t start_ = 0;
  std::size_t left_ = 0;
};

struct SentPacket {
  RtpPacket header;  // its payload points into `payload`
  std::vector<std::uint8_t> payload;
  double sent_ms = 0.0;
};

// Encodes a talker into 20 ms packets, as a far end sends them.
class FarEnd {
 public:
  FarEnd(const Codec& codec, std::function<std::int16_t()> talker)
      : info_(codec.Info()), session_(codec.NewSession()), talker_(std::move(talker)) {}

  SentPacket Next() {
    std::vector<std::int16_t> frame(info_.sample_rate / 50);
    for (auto& s : frame) s = talker_();
    spoken_.insert(spoken_.end(), frame.begin(), frame.end());
    SentPacket packet;
    packet.payload.resize(1500);
    packet.payload.resize(session_->Encode(frame, packet.payload));
    packet.header.sequence = sequence++;
    packet.header.timestamp = timestamp;
    packet.header.ssrc = ssrc;
    packet.header.payload_type = payload_type >= 0 ? static_cast<std::uint8_t>(payload_type) : info_.payload_type;
    timestamp += info_.rtp_clock_rate / 50;
    return packet;
  }
  const std::vector<std::int16_t>& spoken() const { return spoken_; }

  std::uint16_t sequence = 1000;
  std::uint32_t timestamp = 160000;
  std::uint32_t ssrc = 0x1234;
  int payload_type = -1;  // the codec's own unless set

 private:
  const CodecInfo info_;
  std::unique_ptr<CodecSession> session_;
  std::function<std::int16_t()> talker_;
  std::vector<std::int16_t> spoken_;
};

// A receive path decoding `codecs` (under their own payload types) at `rate`.
inline void Configure(ReceivePath& path, const std::vector<const Codec*>& codecs, unsigned rate) {
  std::vector<ReceivePath::Decoder> decoders;
  for (const Codec* codec : codecs) {
    const CodecInfo& info = codec->Info();
    decoders.push_back({info.payload_type, info.rtp_clock_rate, info.sample_rate, codec->NewSession(),
                        info.sample_rate == rate ? nullptr : std::make_unique<Resampler>(info.sample_rate, rate)});
  }
  path.Configure(rate, std::move(decoders));
}

struct Arrival {
  double at_ms;
  SentPacket packet;
};

struct Listening {
  std::vector<std::int16_t> heard;    // what the listener got, silence where Get said no
  std::vector<bool> got;              // per frame: whether Get gave audio
  std::vector<ReceiveStats> frames;   // after each frame
  std::vector<ReceiveStats> seconds;  // after each second of the listener's clock

  // Whether frame `i` was made up for missing audio.
  bool Concealed(std::size_t i) const {
    return frames[i].frames_concealed > (i == 0 ? 0 : frames[i - 1].frames_concealed);
  }
  // Runs of made-up frames, each counted once.
  std::size_t ConcealedRuns(std::size_t from = 0) const {
    std::size_t runs = 0;
    for (std::size_t i = from; i < frames.size(); ++i) {
      if (Concealed(i) && (i == from || !Concealed(i - 1))) ++runs;
    }
    return runs;
  }
};

// Delivers `arrivals` to `path` in the order they arrive and asks it for a
// frame every `tick_ms` (20 ms of the listener's clock, in virtual time)
// from 0 to `end_ms`, except while `stalled` (a sound device that stopped
// asking; those frames count as silence).
inline Listening Listen(ReceivePath& path, std::vector<Arrival> arrivals, unsigned rate, double end_ms,
                        double tick_ms = 20.0, const std::function<bool(double)>& stalled = {}) {
  std::stable_sort(arrivals.begin(), arrivals.end(),
                   [](const Arrival& a, const Arrival& b) { return a.at_ms < b.at_ms; });
  Listening out;
  std::vector<std::int16_t> frame(rate / 50);
  std::size_t next = 0;
  double next_second = 1000.0;
  for (std::size_t tick = 0;; ++tick) {
    const double now = static_cast<double>(tick) * tick_ms;
    if (now > end_ms) break;
    for (; next < arrivals.size() && arrivals[next].at_ms <= now; ++next) {
      RtpPacket header = arrivals[next].packet.header;
      header.payload = arrivals[next].packet.payload;
      path.Put(header, arrivals[next].at_ms);
    }
    const bool got = !(stalled && stalled(now)) && path.Get(frame, now);
    if (!got) std::fill(frame.begin(), frame.end(), std::int16_t{0});
    out.heard.insert(out.heard.end(), frame.begin(), frame.end());
    out.got.push_back(got);
    out.frames.push_back(path.Stats());
    if (now >= next_second) {
      out.seconds.push_back(out.frames.back());
      next_second += 1000.0;
    }
  }
  return out;
}

// A far end sending for `seconds`: packet n leaves at n * 20 ms of the
// sender's clock (times `sender_rate`) and arrives after `delay(n)` ms, or
// never when that is empty.
inline std::vector<Arrival> Send(FarEnd& far_end, double seconds,
                                 const std::function<std::optional<double>(std::size_t)>& delay,
                                 double sender_rate = 1.0) {
  std::vector<Arrival> arrivals;
  const auto count = static_cast<std::size_t>(seconds * 50.0);
  for (std::size_t n = 0; n < count; ++n) {
    SentPacket packet = far_end.Next();
    packet.sent_ms = static_cast<double>(n) * 20.0 * sender_rate;
    const std::optional<double> d = delay(n);
    if (d) arrivals.push_back({packet.sent_ms + *d, std::move(packet)});
  }
  return arrivals;
}

inline std::size_t ArrivedBy(const std::vector<Arrival>& arrivals, double ms) {
  return static_cast<std::size_t>(
      std::count_if(arrivals.begin(), arrivals.end(), [ms](const Arrival& a) { return a.at_ms <= ms; }));
}

// Runs of exact digital silence of `min_ms` to `max_ms`: the "silent gaps"
// that the quality figures count.
struct SilentGaps {
  std::size_t count = 0;
  double ms = 0.0;
};
inline SilentGaps CountSilentGaps(std::span<const std::int16_t> audio, unsigned rate, double min_ms = 12.0,
                                  double max_ms = 100.0) {
  SilentGaps gaps;
  std::size_t run = 0;
  auto close = [&] {
    const double ms = static_cast<double>(run) * 1000.0 / rate;
    if (ms >= min_ms && ms <= max_ms) {
      ++gaps.count;
      gaps.ms += ms;
    }
    run = 0;
  };
  for (std::int16_t s : audio) {
    if (s == 0) {
      ++run;
    } else {
      close();
    }
  }
  close();
  return gaps;
}

inline double LongestSilenceMs(std::span<const std::int16_t> audio, unsigned rate) {
  std::size_t longest = 0;
  std::size_t run = 0;
  for (std::int16_t s : audio) {
    run = s == 0 ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return static_cast<double>(longest) * 1000.0 / rate;
}

}  // namespace tellaro::stack::test
