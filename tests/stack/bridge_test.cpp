/*
 * Drives a Bridge tick by tick with ProbePort endpoints, which send sines and record what they
 * receive, and measures the delivered tones with ToneAmplitude. The tests cover resampling across
 * rate combinations, routing only along directed connections, mixing with saturation, rx and tx
 * gains capped at kMaxGain, per-slot signal levels, slot numbering and reuse, and the sound slot
 * keeping its loop-back and gain when its device changes.
 */
#include "stack/bridge.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

#include "tests/stack/audio_probe.h"

namespace tellaro::stack {
namespace {

using test::ProbePort;
using test::ToneAmplitude;

// The tests expect each Tick to hand every port one 20 ms frame, which is rate / 50 samples.
void Mix(Bridge& bridge, int frames) {
  for (int i = 0; i < frames; ++i) bridge.Tick();
}

struct RateCase {
  unsigned bridge_rate;
  unsigned source_rate;
  unsigned sink_rate;
};

void PrintTo(const RateCase& c, std::ostream* os) {
  *os << "bridge " << c.bridge_rate << " source " << c.source_rate << " sink " << c.sink_rate;
}

class BridgeRates : public ::testing::TestWithParam<RateCase> {};

TEST_P(BridgeRates, ToneCrossesTheBridgeAtEveryRate) {
  const auto [bridge_rate, source_rate, sink_rate] = GetParam();
  Bridge bridge(bridge_rate);
  auto source = std::make_shared<ProbePort>(source_rate, 1000.0, 8000.0);
  auto sink = std::make_shared<ProbePort>(sink_rate);
  const int from = bridge.AddPort(source);
  const int to = bridge.AddPort(sink);
  ASSERT_TRUE(bridge.Connect(from, to));
  Mix(bridge, 50);

  const auto received = sink->Received();
  // Fifty ticks make one second, so the 44.1 kHz sink gets 50 × 44100 / 50 = 44100 samples.
  ASSERT_EQ(received.size(), 50u * sink_rate / 50);
  // Skip the resamplers' start-up delay, then look at half a second.
  const auto tail = sink->Tail(sink_rate / 2);
  EXPECT_NEAR(ToneAmplitude(tail, 1000.0, sink_rate), 8000.0, 400.0);
  // A nearby frequency must stay nearly empty, so resampling may add little energy outside the
  // tone.
  EXPECT_LT(ToneAmplitude(tail, 1500.0, sink_rate), 200.0);
}

INSTANTIATE_TEST_SUITE_P(Rates, BridgeRates,
                         ::testing::Values(RateCase{16000, 16000, 16000}, RateCase{16000, 8000, 16000},
                                           RateCase{16000, 8000, 8000}, RateCase{16000, 16000, 8000},
                                           RateCase{16000, 48000, 44100}, RateCase{8000, 32000, 16000}));

TEST(Bridge, OnlyConnectedSinksHearASource) {
  Bridge bridge(8000);
  auto source = std::make_shared<ProbePort>(8000, 700.0, 5000.0);
  auto listener = std::make_shared<ProbePort>(8000);
  auto other = std::make_shared<ProbePort>(8000);
  const int s = bridge.AddPort(source);
  const int l = bridge.AddPort(listener);
  // This third port is added but never connected, and its slot number must be above zero.
  ASSERT_GT(bridge.AddPort(other), 0);
  ASSERT_TRUE(bridge.Connect(s, l));
  EXPECT_TRUE(bridge.IsConnected(s, l));
  // Connections are directed: s feeding l does not make l feed s.
  EXPECT_FALSE(bridge.IsConnected(l, s));
  Mix(bridge, 10);
  // Ten ticks of 160 samples give 1600 samples, and Tail(800) measures the last 0.1 s.
  EXPECT_NEAR(ToneAmplitude(listener->Tail(800), 700.0, 8000), 5000.0, 100.0);
  EXPECT_EQ(test::Peak(other->Received()), 0);
  // Every port is fed every frame, silence when nothing is connected.
  EXPECT_EQ(other->Received().size(), 10u * 160);

  ASSERT_TRUE(bridge.Disconnect(s, l));
  // Clearing first means only the frames after the disconnect are checked.
  listener->Clear();
  Mix(bridge, 5);
  EXPECT_EQ(test::Peak(listener->Received()), 0);
}

TEST(Bridge, MixesSourcesAndSaturates) {
  Bridge bridge(8000);
  auto low = std::make_shared<ProbePort>(8000, 600.0, 4000.0);
  auto high = std::make_shared<ProbePort>(8000, 1400.0, 3000.0);
  auto sink = std::make_shared<ProbePort>(8000);
  const int a = bridge.AddPort(low);
  const int b = bridge.AddPort(high);
  const int c = bridge.AddPort(sink);
  bridge.Connect(a, c);
  bridge.Connect(b, c);
  Mix(bridge, 10);
  const auto tail = sink->Tail(800);
  EXPECT_NEAR(ToneAmplitude(tail, 600.0, 8000), 4000.0, 100.0);
  EXPECT_NEAR(ToneAmplitude(tail, 1400.0, 8000), 3000.0, 100.0);

  // Two loud sources clip at full scale instead of wrapping around.
  auto loud1 = std::make_shared<ProbePort>(8000, 500.0, 30000.0);
  auto loud2 = std::make_shared<ProbePort>(8000, 500.0, 30000.0);
  auto clipped = std::make_shared<ProbePort>(8000);
  const int l1 = bridge.AddPort(loud1);
  const int l2 = bridge.AddPort(loud2);
  const int d = bridge.AddPort(clipped);
  bridge.Connect(l1, d);
  bridge.Connect(l2, d);
  Mix(bridge, 5);
  const auto out = clipped->Received();
  // Both loud ports start at sample 0 with the same tone, so the mix is twice the same sine, and a
  // peak of 2 × 30000 = 60000 clamps to 32767.
  const auto in = test::Sine(500.0, 30000.0, 8000, out.size());
  for (std::size_t i = 0; i < out.size(); ++i) {
    ASSERT_EQ(out[i], std::clamp<int>(2 * in[i], -32768, 32767)) << i;
  }
}

struct GainCase {
  float rx;
  float tx;
};

void PrintTo(const GainCase& c, std::ostream* os) { *os << "rx " << c.rx << " tx " << c.tx; }

class BridgeGains : public ::testing::TestWithParam<GainCase> {};

TEST_P(BridgeGains, GainsScaleTheMeasuredTone) {
  const auto [rx, tx] = GetParam();
  Bridge bridge(8000);
  auto source = std::make_shared<ProbePort>(8000, 1000.0, 1000.0);
  auto sink = std::make_shared<ProbePort>(8000);
  const int s = bridge.AddPort(source);
  const int d = bridge.AddPort(sink);
  bridge.Connect(s, d);
  ASSERT_TRUE(bridge.SetRxGain(s, rx));
  ASSERT_TRUE(bridge.SetTxGain(d, tx));
  Mix(bridge, 10);
  // Each gain is capped at kMaxGain before use: rx 0.5 with tx 2 gives 1000 × 0.5 × 2 = 1000,
  // while rx 22 gives 1000 × kMaxGain. The tolerance is 2 plus 1 percent.
  const double expected = 1000.0 * std::min(rx, Bridge::kMaxGain) * std::min(tx, Bridge::kMaxGain);
  EXPECT_NEAR(ToneAmplitude(sink->Tail(800), 1000.0, 8000), expected, 2.0 + expected * 0.01);
}

INSTANTIATE_TEST_SUITE_P(Gains, BridgeGains,
                         ::testing::Values(GainCase{1.0f, 1.0f}, GainCase{0.0f, 1.0f}, GainCase{1.0f, 0.0f},
                                           GainCase{0.025f, 1.0f}, GainCase{0.5f, 2.0f}, GainCase{3.0f, 1.0f},
                                           GainCase{1.0f, 7.0f}, GainCase{22.0f, 1.0f}, GainCase{1.0f, 30.0f}));

TEST(Bridge, SignalLevelsFollowBothDirectionsAndTheGains) {
  Bridge bridge(8000);
  auto talker = std::make_shared<ProbePort>(8000, 800.0, 2000.0);
  auto listener = std::make_shared<ProbePort>(8000);
  const int t = bridge.AddPort(talker);
  const int l = bridge.AddPort(listener);
  bridge.Connect(t, l);
  Mix(bridge, 2);
  const auto talker_levels = bridge.SignalLevels(t);
  const auto listener_levels = bridge.SignalLevels(l);
  EXPECT_GT(talker_levels.rx, 30);
  EXPECT_EQ(talker_levels.tx, 0);  // nobody talks to the talker
  EXPECT_EQ(listener_levels.rx, 0);
  // With a single source, the level the listener is sent matches the level the talker puts in.
  EXPECT_EQ(listener_levels.tx, talker_levels.rx);

  bridge.SetTxGain(l, 4.0f);
  Mix(bridge, 1);
  EXPECT_GT(bridge.SignalLevels(l).tx, talker_levels.rx + 10);
  bridge.SetRxGain(t, 0.0f);
  Mix(bridge, 1);
  // Zero rx gain silences the talker's input level and, through the connection, the listener's
  // output level as well.
  EXPECT_EQ(bridge.SignalLevels(t).rx, 0);
  EXPECT_EQ(bridge.SignalLevels(l).tx, 0);
  // An invalid slot reads as level zero.
  EXPECT_EQ(bridge.SignalLevels(-1).rx, 0);
}

TEST(Bridge, SlotsAreNumberedAndReused) {
  Bridge bridge;
  auto port = std::make_shared<ProbePort>(16000);
  // A null port is refused with -1, while the same port object may fill several slots.
  EXPECT_EQ(bridge.AddPort(nullptr), -1);
  EXPECT_EQ(bridge.AddPort(port), 1);
  EXPECT_EQ(bridge.AddPort(port), 2);
  // A second removal fails, and so does removing the sound slot. Slot 1 is now empty, so
  // connecting it fails too.
  EXPECT_TRUE(bridge.RemovePort(1));
  EXPECT_FALSE(bridge.RemovePort(1));
  EXPECT_FALSE(bridge.RemovePort(Bridge::kSoundSlot));
  EXPECT_FALSE(bridge.Connect(1, 2));
  EXPECT_FALSE(bridge.Connect(2, Bridge::kMaxSlots));
  EXPECT_FALSE(bridge.SetRxGain(7, 1.0f));
  // The lowest free slot is reused first; then slots 3 up to kMaxSlots - 1 fill in order until the
  // table is full.
  EXPECT_EQ(bridge.AddPort(port), 1);
  for (int i = 3; i < Bridge::kMaxSlots; ++i) EXPECT_EQ(bridge.AddPort(port), i);
  EXPECT_EQ(bridge.AddPort(port), -1);
}

TEST(Bridge, RemovedSlotLosesItsConnections) {
  Bridge bridge(8000);
  auto source = std::make_shared<ProbePort>(8000, 1000.0, 3000.0);
  auto sink = std::make_shared<ProbePort>(8000);
  const int s = bridge.AddPort(source);
  const int d = bridge.AddPort(sink);
  bridge.Connect(s, d);
  ASSERT_TRUE(bridge.RemovePort(s));
  // The new port takes the freed slot number but none of the old slot's connections.
  EXPECT_EQ(bridge.AddPort(std::make_shared<ProbePort>(8000, 500.0, 3000.0)), s);
  EXPECT_FALSE(bridge.IsConnected(s, d));
  Mix(bridge, 3);
  EXPECT_EQ(test::Peak(sink->Received()), 0);
}

TEST(Bridge, SoundSlotLoopsBackAndKeepsItsSettingsAcrossDevices) {
  Bridge bridge(16000);
  auto microphone = std::make_shared<ProbePort>(16000, 440.0, 6000.0);
  bridge.SetSoundPort(microphone);
  // Connecting slot 0 to itself loops the sound port's input back to its own output.
  ASSERT_TRUE(bridge.Connect(0, 0));
  ASSERT_TRUE(bridge.SetTxGain(0, 0.5f));
  Mix(bridge, 10);
  // A tx gain of 0.5 halves the 6000 tone to 3000, and Tail(3200) measures the last 0.2 s at 16
  // kHz.
  EXPECT_NEAR(ToneAmplitude(microphone->Tail(3200), 440.0, 16000), 3000.0, 60.0);

  // A new device (here at another rate) inherits the loop-back and gains.
  auto other = std::make_shared<ProbePort>(8000, 440.0, 6000.0);
  bridge.SetSoundPort(other);
  EXPECT_TRUE(bridge.IsConnected(0, 0));
  // The 25 ticks give resampling for the 8 kHz device time to settle before the last 1600 samples
  // (0.2 s) are measured.
  Mix(bridge, 25);
  EXPECT_NEAR(ToneAmplitude(other->Tail(1600), 440.0, 8000), 3000.0, 150.0);
  bridge.Disconnect(0, 0);
  Mix(bridge, 3);
  // After disconnecting, the last 160-sample frame must be silent.
  EXPECT_EQ(test::Peak(other->Tail(160)), 0);
}

}  // namespace
}  // namespace tellaro::stack
