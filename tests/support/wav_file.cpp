/*
 * Reads and writes WAV files through libsndfile, always handling samples as 16-bit integers.
 * ReadWav returns a WavFile with ok false and empty fields when the file cannot be opened;
 * WriteWav always writes mono 16-bit PCM at the given rate.
 */
#include "support/wav_file.h"

#include <sndfile.h>

namespace tellaro::testing {

WavFile ReadWav(const std::filesystem::path& path) {
  WavFile wav;
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) return wav;
  wav.ok = true;
  wav.rate = info.samplerate;
  wav.channels = info.channels;
  wav.format = info.format;
  // Interleaved samples make frames times channels shorts: for example, 100 stereo frames give 200
  // samples.
  wav.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
  sf_read_short(file, wav.samples.data(), static_cast<sf_count_t>(wav.samples.size()));
  sf_close(file);
  return wav;
}

bool WriteWav(const std::filesystem::path& path, unsigned rate, std::span<const std::int16_t> samples) {
  SF_INFO info{};
  info.samplerate = static_cast<int>(rate);
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr) return false;
  const auto count = static_cast<sf_count_t>(samples.size());
  const bool written = sf_write_short(file, samples.data(), count) == count;
  // The file is closed even after a short write; the result is true only if all samples were
  // written and the close succeeded.
  return sf_close(file) == 0 && written;
}

}  // namespace tellaro::testing
