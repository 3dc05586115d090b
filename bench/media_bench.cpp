// Media costs per 20 ms frame: the bridge's mixing, the whole media path of
// one call (bridge with resampling, encoding and decoding) per codec, and
// the receive path of a call (playout buffer, decoding, concealment) alone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "stack/bridge.h"
#include "stack/codecs/library_codecs.h"
#include "stack/g711_codec.h"
#include "stack/receive_path.h"
#include "stack/tone_generator.h"

namespace tellaro::stack {
namespace {

// A port that plays a sine and drops what it is given: the sound device of a
// machine with a speaker and a microphone, minus the hardware.
class SinePort final : public MediaPort {
 public:
  explicit SinePort(unsigned rate, double freq) : rate_(rate), frame_(rate / 50) {
    for (std::size_t i = 0; i < frame_.size(); ++i) {
      frame_[i] = static_cast<std::int16_t>(
          8000.0 * std::sin(2.0 * std::numbers::pi * freq * static_cast<double>(i) / rate));
    }
  }
  unsigned ClockRate() const override { return rate_; }
  void PutFrame(std::span<const std::int16_t> frame) override { benchmark::DoNotOptimize(frame.data()); }
  bool GetFrame(std::span<std::int16_t> frame) override {
    std::copy(frame_.begin(), frame_.end(), frame.begin());
    return true;
  }

 private:
  const unsigned rate_;
  std::vector<std::int16_t> frame_;
};

// A call's stream without the network: what the bridge sends is encoded, and
// the payload comes back decoded as the far end's audio.
class CodecLoopPort final : public MediaPort {
 public:
  explicit CodecLoopPort(const Codec& codec)
      : session_(codec.NewSession()), rate_(codec.Info().sample_rate), payload_(1500), frame_(rate_ / 50) {}
  unsigned ClockRate() const override { return rate_; }
  void PutFrame(std::span<const std::int16_t> frame) override { size_ = session_->Encode(frame, payload_); }
  bool GetFrame(std::span<std::int16_t> frame) override {
    if (size_ == 0) return false;
    return session_->Decode(std::span(payload_).first(size_), frame) == frame.size();
  }

 private:
  std::unique_ptr<CodecSession> session_;
  const unsigned rate_;
  std::vector<std::uint8_t> payload_;
  std::vector<std::int16_t> frame_;
  std::size_t size_ = 0;
};

// Share of one core that something costing the measured time per 20 ms
// frame takes at real time.
benchmark::Counter CorePercent(benchmark::State& state) {
  return benchmark::Counter(static_cast<double>(state.iterations()) * 0.0002,
                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_BridgeTick4Slots(benchmark::State& state) {
  Bridge bridge(16000);
  bridge.SetSoundPort(std::make_shared<SinePort>(16000, 440.0));
  const int call = bridge.AddPort(std::make_shared<SinePort>(16000, 700.0));
  auto tone = std::make_shared<ToneGenerator>();
  const Tone ring{440, 480, 2000, 4000, 12288};
  tone->Play(std::span(&ring, 1), true);
  const int tones = bridge.AddPort(tone);
  const int other = bridge.AddPort(std::make_shared<SinePort>(16000, 900.0));
  for (int s : {Bridge::kSoundSlot, call, tones, other}) {
    for (int d : {Bridge::kSoundSlot, call, tones, other}) {
      if (s != d) bridge.Connect(s, d);
    }
  }
  bridge.SetTxGain(Bridge::kSoundSlot, 1.5f);
  for (auto _ : state) bridge.Tick();
  state.counters["core_pct"] = CorePercent(state);
}
BENCHMARK(BM_BridgeTick4Slots);

// Every codec the stack knows.
std::vector<std::unique_ptr<Codec>> AllCodecs() {
  auto codecs = MakeLibraryCodecs();
  codecs.push_back(MakePcmuCodec());
  codecs.push_back(MakePcmaCodec());
  return codecs;
}

const Codec* FindCodec(const std::vector<std::unique_ptr<Codec>>& codecs, const std::string& id) {
  for (const auto& codec : codecs) {
    if (codec->Info().Id() == id) return codec.get();
  }
  return nullptr;
}

void BM_CallMediaPath(benchmark::State& state, std::string id) {
  const auto codecs = AllCodecs();
  const Codec* codec = FindCodec(codecs, id);
  if (codec == nullptr) {
    state.SkipWithError("no such codec");
    return;
  }
  Bridge bridge(16000);
  bridge.SetSoundPort(std::make_shared<SinePort>(16000, 440.0));
  const int call = bridge.AddPort(std::make_shared<CodecLoopPort>(*codec));
  bridge.Connect(Bridge::kSoundSlot, call);
  bridge.Connect(call, Bridge::kSoundSlot);
  for (auto _ : state) bridge.Tick();
  state.counters["core_pct"] = CorePercent(state);
}
BENCHMARK_CAPTURE(BM_CallMediaPath, PCMU, std::string("PCMU/8000/1"));
BENCHMARK_CAPTURE(BM_CallMediaPath, PCMA, std::string("PCMA/8000/1"));
BENCHMARK_CAPTURE(BM_CallMediaPath, G729, std::string("G729/8000/1"));
BENCHMARK_CAPTURE(BM_CallMediaPath, GSM, std::string("GSM/8000/1"));
BENCHMARK_CAPTURE(BM_CallMediaPath, G722, std::string("G722/8000/1"));
BENCHMARK_CAPTURE(BM_CallMediaPath, G726_32, std::string("G726-32/8000/1"));
BENCHMARK_CAPTURE(BM_CallMediaPath, Speex8k, std::string("speex/8000/1"));
BENCHMARK_CAPTURE(BM_CallMediaPath, Speex16k, std::string("speex/16000/1"));

// One frame through a call's receive path as the stack's two threads drive
// it: a packet of a voice-like signal arrives (the far end's clock) and the
// bridge takes a frame (the virtual clock advances 20 ms a frame). Every
// `state.range(0)`-th packet is lost and its frame made up; 0 loses none.
void BM_ReceivePath(benchmark::State& state, std::string id) {
  const auto codecs = AllCodecs();
  const Codec* codec = FindCodec(codecs, id);
  if (codec == nullptr) {
    state.SkipWithError("no such codec");
    return;
  }
  const CodecInfo& info = codec->Info();
  // A second of payloads, sent over and over.
  auto encoder = codec->NewSession();
  std::vector<std::vector<std::uint8_t>> payloads;
  std::vector<std::int16_t> frame(info.sample_rate / 50);
  for (std::size_t n = 0; n < 50; ++n) {
    for (std::size_t i = 0; i < frame.size(); ++i) {
      const double t = static_cast<double>(n * frame.size() + i) / info.sample_rate;
      double v = 0.0;
      for (int h = 1; h <= 8; ++h) v += 3000.0 / h * std::sin(2.0 * std::numbers::pi * 140.0 * h * t);
      frame[i] = static_cast<std::int16_t>(v);
    }
    std::vector<std::uint8_t> payload(1500);
    payload.resize(encoder->Encode(frame, payload));
    payloads.push_back(std::move(payload));
  }
  std::vector<ReceivePath::Decoder> decoders;
  decoders.push_back({info.payload_type, info.rtp_clock_rate, info.sample_rate, codec->NewSession(), nullptr});
  ReceivePath path(info.sample_rate);
  path.Configure(info.sample_rate, std::move(decoders));
  const auto lose_every = static_cast<std::size_t>(state.range(0));
  RtpPacket packet;
  packet.ssrc = 1;
  packet.payload_type = info.payload_type;
  std::size_t n = 0;
  for (auto _ : state) {
    const double now = static_cast<double>(n) * 20.0;
    if (lose_every == 0 || n % lose_every != lose_every - 1) {
      packet.sequence = static_cast<std::uint16_t>(n);
      packet.timestamp = static_cast<std::uint32_t>(n * info.rtp_clock_rate / 50);
      packet.payload = payloads[n % payloads.size()];
      path.Put(packet, now);
    }
    benchmark::DoNotOptimize(path.Get(frame, now + 25.0));
    ++n;
  }
  state.counters["core_pct"] = CorePercent(state);
  state.counters["concealed_pct"] =
      100.0 * static_cast<double>(path.Stats().frames_concealed) / static_cast<double>(std::max<std::size_t>(n, 1));
}
BENCHMARK_CAPTURE(BM_ReceivePath, PCMU, std::string("PCMU/8000/1"))->Arg(0)->Arg(10);
BENCHMARK_CAPTURE(BM_ReceivePath, G729, std::string("G729/8000/1"))->Arg(0)->Arg(10);
BENCHMARK_CAPTURE(BM_ReceivePath, G722, std::string("G722/8000/1"))->Arg(0)->Arg(10);

}  // namespace
}  // namespace tellaro::stack

BENCHMARK_MAIN();
