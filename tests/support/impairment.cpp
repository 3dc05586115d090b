/*
 * Parses, prints and applies the settings of one impaired link direction. Impairment holds the
 * settings and converts them to and from a space-separated "name=value" text. ImpairmentPattern
 * turns a seed into each packet's fate: lost or not, and how long it waits. Next consumes four
 * uniform draws per packet whatever the settings, and the only state carried between packets is
 * the generator and whether the Gilbert-Elliott chain is in its bad state.
 */
#include "support/impairment.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <sstream>

namespace tellaro::testing {

namespace {

// Succeeds only when from_chars consumed the whole text, so a trailing character as in "0.1x"
// fails.
bool ReadNumber(std::string_view text, double* value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return error == std::errc() && end == text.data() + text.size();
}

// A value that parses but lies outside [0, 1], such as "-0.1" or "1.5", is refused.
bool ReadProbability(std::string_view text, double* value) {
  return ReadNumber(text, value) && *value >= 0 && *value <= 1;
}

bool ReadMicroseconds(std::string_view text, std::chrono::microseconds* value) {
  long long count = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
  // Refuses negative counts and fractions: "1.5" stops at the dot, so the end check fails.
  if (error != std::errc() || end != text.data() + text.size() || count < 0) return false;
  *value = std::chrono::microseconds(count);
  return true;
}

bool ReadPort(std::string_view text, std::uint16_t* port) {
  // from_chars into a uint16_t reports out of range for values above 65535, so "70000" is refused.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *port);
  return error == std::errc() && end == text.data() + text.size();
}

// Splits "a,b,c" at `separator` into at most `count` parts; false on any other count.
template <std::size_t N>
bool Split(std::string_view text, char separator, std::string_view (&parts)[N], std::size_t* count) {
  *count = 0;
  // Each pass takes the text up to the next separator. If a separator is still left once N parts
  // are taken, the loop ends and the split fails, so "a,b,c,d" into three parts is refused. An
  // empty text yields one empty part.
  while (*count < N) {
    const std::size_t at = text.find(separator);
    parts[(*count)++] = text.substr(0, at);
    if (at == std::string_view::npos) return true;
    text.remove_prefix(at + 1);
  }
  return false;
}

}  // namespace

Impairment Impairment::Bursts(double mean_loss, double mean_burst) {
  Impairment bursts;
  // A burst ends with chance burst_leave per packet, so mean_burst 4 gives 0.25.
  bursts.burst_leave = 1 / mean_burst;
  // In the long run the bad state holds enter / (enter + leave) of the packets.
  bursts.burst_enter = mean_loss * bursts.burst_leave / (1 - mean_loss);
  // Example: mean_loss 0.07 and mean_burst 4 give leave 0.25 and enter 0.07 * 0.25 / 0.93 ≈
  // 0.0188; then 0.0188 / (0.0188 + 0.25) ≈ 0.07.
  return bursts;
}

bool Impairment::AppliesTo(std::uint16_t source_port, std::uint16_t destination_port) const {
  // Both ends of the range are inclusive; a packet matches if either port falls inside.
  const auto inside = [this](std::uint16_t port) { return port >= first_port && port <= last_port; };
  return inside(source_port) || inside(destination_port);
}

std::string Impairment::Text() const {
  std::ostringstream text;
  // Seventeen significant digits are enough to read each double back bit for bit, which the
  // round-trip test checks with exact equality.
  text.precision(17);
  text << "loss=" << loss << " ge=" << burst_enter << ',' << burst_leave << ',' << burst_loss
       << " delay_us=" << delay.count() << " jitter_us=" << jitter.count() << " ports=" << first_port << '-'
       << last_port;
  return text.str();
}

// Words may come in any order; a later word overwrites an earlier one, and fields not named keep
// their defaults. An empty text therefore gives the default, unimpaired settings.
std::optional<Impairment> Impairment::Parse(std::string_view text) {
  Impairment impairment;
  while (!text.empty()) {
    const std::size_t space = text.find(' ');
    const std::string_view word = text.substr(0, space);
    text = space == std::string_view::npos ? std::string_view{} : text.substr(space + 1);
    // Runs of spaces leave empty words, which are skipped.
    if (word.empty()) continue;
    const std::size_t equals = word.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    const std::string_view name = word.substr(0, equals);
    const std::string_view value = word.substr(equals + 1);
    std::string_view parts[3];
    std::size_t count = 0;
    bool read = false;
    if (name == "loss") {
      read = ReadProbability(value, &impairment.loss);
    } else if (name == "ge") {
      // Two or three comma-separated probabilities; with two, burst_loss keeps its default of 1.
      read = Split(value, ',', parts, &count) && count >= 2 && ReadProbability(parts[0], &impairment.burst_enter) &&
             ReadProbability(parts[1], &impairment.burst_leave) &&
             (count < 3 || ReadProbability(parts[2], &impairment.burst_loss));
    } else if (name == "delay_us") {
      read = ReadMicroseconds(value, &impairment.delay);
    } else if (name == "jitter_us") {
      read = ReadMicroseconds(value, &impairment.jitter);
    } else if (name == "ports") {
      // Exactly two ports around a single dash.
      read = Split(value, '-', parts, &count) && count == 2 && ReadPort(parts[0], &impairment.first_port) &&
             ReadPort(parts[1], &impairment.last_port);
    }
    // An unknown name never sets read, so it fails like a malformed value.
    if (!read) return std::nullopt;
  }
  return impairment;
}

void ImpairmentPattern::Reseed(std::uint64_t seed) {
  // Clearing the burst state as well as the generator makes a reseeded pattern match a fresh one
  // with that seed.
  generator_.seed(seed);
  in_burst_ = false;
}

// The top 53 bits of the 64-bit output, scaled by 2^-53, give a value in [0, 1) that never reaches
// 1.
double ImpairmentPattern::Uniform() {
  // 53 random bits, the same on every standard library.
  return static_cast<double>(generator_() >> 11) * 0x1.0p-53;
}

ImpairmentPattern::Fate ImpairmentPattern::Next(const Impairment& impairment) {
  // All four draws are taken before any is used, so the generator advances by the same four values
  // even when loss, bursts or jitter are off.
  const double random_draw = Uniform();
  const double burst_draw = Uniform();
  const double state_draw = Uniform();
  const double jitter_draw = Uniform();
  Fate fate;
  // Loss is decided from the state the packet arrives in; the state change below only affects the
  // next packet.
  fate.lost = random_draw < impairment.loss || (in_burst_ && burst_draw < impairment.burst_loss);
  in_burst_ = in_burst_ ? state_draw >= impairment.burst_leave : state_draw < impairment.burst_enter;
  // 2 * draw - 1 lies in [-1, 1), so the spread stays within the jitter. Example: jitter 20000 and
  // draw 0.25 give -10000. The cast to microseconds truncates toward zero.
  const auto spread = std::chrono::duration_cast<std::chrono::microseconds>(impairment.jitter * (2 * jitter_draw - 1));
  // When the jitter exceeds the fixed delay, negative results are clamped to zero.
  fate.delay = std::max(impairment.delay + spread, std::chrono::microseconds(0));
  return fate;
}

}  // namespace tellaro::testing
