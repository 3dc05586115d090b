/*
 * Plays lists of dual-frequency tones, or DTMF digits turned into such tones, as bridge frames.
 * Each Tone becomes a Segment owning spandsp generator state, and a Sequence walks its segments
 * and restarts them when looping. Play and Stop swap a whole Sequence under the mutex, while
 * GetFrame only tries the lock, so the audio thread never blocks on them.
 */
#include "stack/tone_generator.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <spandsp/telephony.h>
#include <spandsp/complex.h>
#include <spandsp/dds.h>
#include <spandsp/tone_generate.h>

namespace tellaro::stack {

namespace {

struct DtmfPair {
  char digit;
  int low;
  int high;
};

// Lookup is by exact character match; each digit gives one low and one high frequency.
constexpr DtmfPair kDtmf[] = {
    {'1', 697, 1209}, {'2', 697, 1336}, {'3', 697, 1477}, {'A', 697, 1633},
    {'4', 770, 1209}, {'5', 770, 1336}, {'6', 770, 1477}, {'B', 770, 1633},
    {'7', 852, 1209}, {'8', 852, 1336}, {'9', 852, 1477}, {'C', 852, 1633},
    {'*', 941, 1209}, {'0', 941, 1336}, {'#', 941, 1477}, {'D', 941, 1633},
};

// spandsp sets tone levels in whole dBm0; every tone is generated at a level
// where two frequencies cannot overflow and then scaled to the exact volume.
constexpr int kLevelDbm0 = -10;

}  // namespace

struct ToneGenerator::Segment {
  tone_gen_descriptor_t* descriptor = nullptr;
  tone_gen_state_t* state = nullptr;
  float scale = 0.0f;

  Segment(const Tone& tone) {
    const int volume = tone.volume > 0 ? tone.volume : kDefaultVolume;
    const int parts = (tone.freq1 > 0 ? 1 : 0) + (tone.freq2 > 0 ? 1 : 0);
    // Each sine comes out at the fixed -10 dBm0 amplitude A, so `parts` of them peak at parts×A.
    // With two frequencies and 12288, the factor is 12288/(2A), bringing that peak to 12288. With
    // no frequency, scale stays 0 and the cadence is silent.
    if (parts > 0) scale = static_cast<float>(volume) / (static_cast<float>(parts) * dds_scaling_dbm0f(kLevelDbm0));
    descriptor = tone_gen_descriptor_init(nullptr, std::max(tone.freq1, 0), kLevelDbm0, std::max(tone.freq2, 0),
                                          kLevelDbm0, std::max(tone.on_ms, 0), std::max(tone.off_ms, 0), 0, 0, 0);
    state = tone_gen_init(nullptr, descriptor);
  }
  ~Segment() {
    tone_gen_free(state);
    tone_gen_descriptor_free(descriptor);
  }
  Segment(const Segment&) = delete;
  Segment& operator=(const Segment&) = delete;

  // Restarts the cadence on the existing state, with no reallocation.
  void Restart() { tone_gen_init(state, descriptor); }

  // Fills up to out.size() samples; fewer means the segment has ended.
  std::size_t Generate(std::span<std::int16_t> out) {
    const int n = tone_gen(state, out.data(), static_cast<int>(out.size()));
    for (int i = 0; i < n; ++i) {
      // Scaling can leave the 16-bit range, so the value is clamped before rounding.
      const float v = std::clamp(static_cast<float>(out[i]) * scale, -32768.0f, 32767.0f);
      out[i] = static_cast<std::int16_t>(std::lround(v));
    }
    return static_cast<std::size_t>(std::max(n, 0));
  }
};

struct ToneGenerator::Sequence {
  std::vector<std::unique_ptr<Segment>> segments;
  bool loop = false;
  std::size_t current = 0;
  bool finished = false;
  bool produced_this_pass = false;  // a pass of nothing but empty tones ends a loop

  std::size_t Fill(std::span<std::int16_t> frame) {
    std::size_t pos = 0;
    while (pos < frame.size() && !finished) {
      if (current == segments.size()) {
        // Ends without loop, or after a pass producing no samples; tones with on_ms and off_ms
        // both 0 would otherwise restart forever.
        if (!loop || !produced_this_pass) {
          finished = true;
          break;
        }
        for (auto& s : segments) s->Restart();
        current = 0;
        produced_this_pass = false;
      }
      const std::size_t n = segments[current]->Generate(frame.subspan(pos));
      if (n > 0) produced_this_pass = true;
      pos += n;
      // A short count means the segment ended, and the next one continues in the same frame. A
      // segment that filled the frame exactly stays current until it yields less.
      if (pos < frame.size()) ++current;
    }
    // Unfilled samples become silence, so the whole frame is written.
    std::fill(frame.begin() + static_cast<std::ptrdiff_t>(pos), frame.end(), std::int16_t{0});
    return pos;
  }
};

ToneGenerator::ToneGenerator() = default;
ToneGenerator::~ToneGenerator() = default;

void ToneGenerator::Replace(std::unique_ptr<Sequence> next) {
  {
    std::lock_guard lock(mutex_);
    std::swap(sequence_, next);
  }
  // `next` holds the previous sequence, freed here outside the lock.
}

void ToneGenerator::Play(std::span<const Tone> tones, bool loop) {
  auto seq = std::make_unique<Sequence>();
  seq->loop = loop;
  for (const Tone& t : tones) seq->segments.push_back(std::make_unique<Segment>(t));
  // An empty list is finished at once, so Busy is false and GetFrame declines.
  seq->finished = seq->segments.empty();
  Replace(std::move(seq));
}

void ToneGenerator::PlayDigits(std::string_view digits, int on_ms, int off_ms, int volume, bool loop) {
  std::vector<Tone> tones;
  for (char c : digits) {
    // Lowercase a to d become A to D; characters without a table entry add no tone.
    const char upper = (c >= 'a' && c <= 'd') ? static_cast<char>(c - 'a' + 'A') : c;
    for (const DtmfPair& p : kDtmf) {
      if (p.digit == upper) tones.push_back({p.low, p.high, on_ms, off_ms, volume});
    }
  }
  Play(tones, loop);
}

void ToneGenerator::Stop() { Replace(nullptr); }

bool ToneGenerator::Busy() const {
  std::lock_guard lock(mutex_);
  return sequence_ && !sequence_->finished;
}

void ToneGenerator::PutFrame(std::span<const std::int16_t>) {}

bool ToneGenerator::GetFrame(std::span<std::int16_t> frame) {
  std::unique_lock lock(mutex_, std::try_to_lock);
  // Returns false, leaving `frame` untouched, while Play or Stop holds the lock or when nothing is
  // left to play.
  if (!lock.owns_lock() || !sequence_ || sequence_->finished) return false;
  sequence_->Fill(frame);
  return true;
}

}  // namespace tellaro::stack
