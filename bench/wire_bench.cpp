// Cost of the wire format per packet, each figure also given as a ratio
// against the least any implementation must spend: copying the bytes, plus,
// for SIP, the RC4 key schedule and keystream over the text.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <string_view>
#include <vector>

#include "wire/rc4.h"
#include "wire/rtp_scramble.h"
#include "wire/sip_wrap.h"
#include "wire/wire_cipher_settings.h"

namespace {

using tellaro::wire::WireSnapshot;

// A 1 KiB SIP message and a 172-byte RTP packet; each floor is averaged over kFloorCalls runs.
constexpr std::size_t kSipTextBytes = 1024;
constexpr std::size_t kRtpPacketBytes = 172;
constexpr int kFloorCalls = 200000;

// Builds one snapshot with fixed account and call values, shared by every benchmark that uses it.
WireSnapshot Settings() {
  tellaro::wire::WireCipherSettings settings;
  settings.SetAccount(tellaro::wire::kWireModeOn, tellaro::wire::kWireModeOn, "1001", "s3cret-pass");
  settings.SetCallId("a84b4c76e66710@127.0.0.1");
  return settings.Snapshot();
}

std::vector<std::uint8_t> Pattern(std::size_t size) {
  // The bytes cycle through "A" to "Z"; for example, byte 27 is 'B'.
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<std::uint8_t>('A' + i % 26);
  }
  return bytes;
}

// CPU time of this thread, so that other load on the machine does not count.
double ThreadCpuNanos() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  // For example, 1 s plus 5 ns becomes 1e9 + 5 ns.
  return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

template <typename Call>
double NanosPerCall(Call call) {
  // The average is taken over 200000 calls on thread CPU time, the same clock used for the body.
  const double start = ThreadCpuNanos();
  for (int i = 0; i < kFloorCalls; ++i) {
    call();
  }
  return (ThreadCpuNanos() - start) / kFloorCalls;
}

// Runs `call` as the benchmark body and reports its time against `floor`.
template <typename Call, typename Floor>
void RunAgainstFloor(benchmark::State& state, std::size_t bytes, Call call, Floor floor) {
  // The body's own time uses thread CPU time around the loop rather than the benchmark's wall
  // time. The floor is measured after the loop, outside the timed region, and x_floor is their
  // ratio; for example, 900 ns against a 300 ns floor gives 3.0.
  const double start = ThreadCpuNanos();
  for (auto _ : state) {
    call();
  }
  const double own = (ThreadCpuNanos() - start) / static_cast<double>(state.iterations());
  const double floor_ns = NanosPerCall(floor);
  state.counters["floor_ns"] = floor_ns;
  state.counters["x_floor"] = own / floor_ns;
  // Lets the benchmark report throughput in bytes per second.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
}

void SipFloor(const WireSnapshot& settings, const std::vector<std::uint8_t>& text, std::vector<std::uint8_t>& out) {
  // Copies the text, then applies RC4 in place over only those 1024 bytes. DoNotOptimize and
  // ClobberMemory keep the compiler from dropping the writes.
  std::memcpy(out.data(), text.data(), text.size());
  tellaro::wire::Rc4Apply(settings.key.Bytes(), std::span(out).first(text.size()));
  benchmark::DoNotOptimize(out.data());
  benchmark::ClobberMemory();
}

void BM_WrapSip1K(benchmark::State& state) {
  const WireSnapshot settings = Settings();
  const std::vector<std::uint8_t> text = Pattern(kSipTextBytes);
  // 2048 bytes leaves room for the wrapped output beyond the 1024-byte text.
  std::vector<std::uint8_t> out(2048);
  RunAgainstFloor(
      state, kSipTextBytes,
      [&] {
        benchmark::DoNotOptimize(tellaro::wire::WrapSip(settings, text, out));
        benchmark::ClobberMemory();
      },
      [&] { SipFloor(settings, text, out); });
}
BENCHMARK(BM_WrapSip1K);

// As the transport hook runs it: a fresh snapshot of the shared settings per message.
void BM_WrapSip1KWithSnapshot(benchmark::State& state) {
  // No call id is set here, unlike in Settings(). The body pays for a Snapshot on every message
  // while the floor uses one taken once, so the ratio includes the snapshot's cost.
  tellaro::wire::WireCipherSettings shared;
  shared.SetAccount(tellaro::wire::kWireModeOn, tellaro::wire::kWireModeOn, "1001", "s3cret-pass");
  const WireSnapshot settings = shared.Snapshot();
  const std::vector<std::uint8_t> text = Pattern(kSipTextBytes);
  std::vector<std::uint8_t> out(2048);
  RunAgainstFloor(
      state, kSipTextBytes,
      [&] {
        const WireSnapshot snapshot = shared.Snapshot();
        benchmark::DoNotOptimize(tellaro::wire::WrapSip(snapshot, text, out));
        benchmark::ClobberMemory();
      },
      [&] { SipFloor(settings, text, out); });
}
BENCHMARK(BM_WrapSip1KWithSnapshot);

void BM_UnwrapSip1K(benchmark::State& state) {
  const WireSnapshot settings = Settings();
  std::vector<std::uint8_t> datagram(2048);
  // The message is wrapped once; the buffer is then trimmed to the wrapped size so UnwrapSip sees
  // exactly those bytes.
  const auto wrapped = tellaro::wire::WrapSip(settings, Pattern(kSipTextBytes), datagram);
  datagram.resize(wrapped.size);
  std::vector<std::uint8_t> out(2048);
  // Used only by the floor, so both sides of the ratio cover the same 1024 text bytes.
  const std::vector<std::uint8_t> text = Pattern(kSipTextBytes);
  RunAgainstFloor(
      state, kSipTextBytes,
      [&] {
        benchmark::DoNotOptimize(tellaro::wire::UnwrapSip(settings, datagram, out));
        benchmark::ClobberMemory();
      },
      [&] { SipFloor(settings, text, out); });
}
BENCHMARK(BM_UnwrapSip1K);

void RtpFloor(const std::vector<std::uint8_t>& packet, std::vector<std::uint8_t>& out) {
  // The RTP floor is a plain copy, with no keystream.
  std::memcpy(out.data(), packet.data(), packet.size());
  benchmark::DoNotOptimize(out.data());
  benchmark::ClobberMemory();
}

void BM_ScrambleRtp172(benchmark::State& state) {
  const WireSnapshot settings = Settings();
  const std::vector<std::uint8_t> packet = Pattern(kRtpPacketBytes);
  std::vector<std::uint8_t> out(512);
  RunAgainstFloor(
      state, kRtpPacketBytes,
      [&] {
        benchmark::DoNotOptimize(tellaro::wire::ScrambleRtp(settings, packet, out));
        benchmark::ClobberMemory();
      },
      [&] { RtpFloor(packet, out); });
}
BENCHMARK(BM_ScrambleRtp172);

void BM_UnscrambleRtp172(benchmark::State& state) {
  const WireSnapshot settings = Settings();
  std::vector<std::uint8_t> scrambled(512);
  // The packet is scrambled once and trimmed to the scrambled size, as for the SIP unwrap.
  const auto done = tellaro::wire::ScrambleRtp(settings, Pattern(kRtpPacketBytes), scrambled);
  scrambled.resize(done.size);
  const std::vector<std::uint8_t> packet = Pattern(kRtpPacketBytes);
  std::vector<std::uint8_t> out(512);
  RunAgainstFloor(
      state, kRtpPacketBytes,
      [&] {
        benchmark::DoNotOptimize(tellaro::wire::UnscrambleRtp(settings, scrambled, out));
        benchmark::ClobberMemory();
      },
      [&] { RtpFloor(packet, out); });
}
BENCHMARK(BM_UnscrambleRtp172);

}  // namespace

BENCHMARK_MAIN();
