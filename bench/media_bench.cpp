// Media costs per 20 ms frame: the bridge's mixing, and the whole media path
// of one call (bridge with resampling, encoding and decoding) per codec.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "stack/bridge.h"
#include "stack/codecs/library_codecs.h"
#include "stack/g711_codec.h"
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

void BM_CallMediaPath(benchmark::State& state, std::string id) {
  auto codecs = MakeLibraryCodecs();
  codecs.push_back(MakePcmuCodec());
  const Codec* codec = nullptr;
  for (const auto& c : codecs) {
    if (c->Info().Id() == id) codec = c.get();
  }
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
BENCHMARK_CAPTURE(BM_CallMediaPath, G729, std::string("G729/8000/1"));
BENCHMARK_CAPTURE(BM_CallMediaPath, GSM, std::string("GSM/8000/1"));
BENCHMARK_CAPTURE(BM_CallMediaPath, G722, std::string("G722/8000/1"));
BENCHMARK_CAPTURE(BM_CallMediaPath, G726_32, std::string("G726-32/8000/1"));
BENCHMARK_CAPTURE(BM_CallMediaPath, Speex8k, std::string("speex/8000/1"));
BENCHMARK_CAPTURE(BM_CallMediaPath, Speex16k, std::string("speex/16000/1"));

}  // namespace
}  // namespace tellaro::stack

BENCHMARK_MAIN();
