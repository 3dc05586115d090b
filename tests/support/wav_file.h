#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace tellaro::testing {

// A WAV file as libsndfile reads it, samples as 16-bit mono or interleaved.
struct WavFile {
  bool ok = false;  // false: the file could not be opened as sound
  int rate = 0;
  int channels = 0;
  int format = 0;  // libsndfile's SF_FORMAT_* bits
  std::vector<std::int16_t> samples;
};

WavFile ReadWav(const std::filesystem::path& path);
// A 16-bit PCM mono WAV; false when it could not be written.
bool WriteWav(const std::filesystem::path& path, unsigned rate, std::span<const std::int16_t> samples);

}  // namespace tellaro::testing
