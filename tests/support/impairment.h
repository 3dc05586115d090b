// What an impairment link does to the packets of one direction, and the
// seeded draw that decides each packet's fate. The relay program and the
// tests that drive it share both, and the text form in which the settings
// travel between them.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>

namespace tellaro::testing {

struct Impairment {
  // Each packet is lost with this probability, on its own.
  double loss = 0;
  // Bursty loss (Gilbert-Elliott): per packet, the chance of moving from the
  // good state to the bad one and back; in the bad state a packet is lost
  // with burst_loss. The mean burst is 1 / burst_leave packets long.
  double burst_enter = 0;
  double burst_leave = 1;
  double burst_loss = 1;
  // Every packet waits `delay`, plus or minus up to `jitter` (uniformly),
  // so packets less than twice the jitter apart may swap places.
  std::chrono::microseconds delay{0};
  std::chrono::microseconds jitter{0};
  // Only UDP packets (over IPv4) from or to a port in this range are
  // impaired; the rest pass untouched and draw nothing from the pattern.
  std::uint16_t first_port = 0;
  std::uint16_t last_port = 65535;

  // Bursty loss losing `mean_loss` of the packets in bursts of `mean_burst`
  // packets on average.
  static Impairment Bursts(double mean_loss, double mean_burst);

  bool AppliesTo(std::uint16_t source_port, std::uint16_t destination_port) const;

  // "loss=0.1 ge=0.02,0.25,1 delay_us=40000 jitter_us=20000 ports=4000-4999"
  std::string Text() const;
  // Reads Text's form; unknown or malformed words make it fail.
  static std::optional<Impairment> Parse(std::string_view text);
};

// One direction's draw: the same seed gives the same fates to the same
// sequence of packets, whatever their timing and whichever link they cross.
class ImpairmentPattern {
 public:
  explicit ImpairmentPattern(std::uint64_t seed) { Reseed(seed); }
  void Reseed(std::uint64_t seed);

  struct Fate {
    bool lost = false;
    std::chrono::microseconds delay{0};
  };
  // The next packet's fate under `impairment`. Always draws the same amount,
  // so that a change of settings never shifts the rest of the pattern.
  Fate Next(const Impairment& impairment);

 private:
  double Uniform();

  std::mt19937_64 generator_;
  bool in_burst_ = false;
};

}  // namespace tellaro::testing
