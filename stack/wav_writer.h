#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>

#include "stack/spsc_ring.h"

struct sf_private_tag;

namespace tellaro::stack {

// Writes a mono 16-bit PCM WAV file (libsndfile) from a real-time thread:
// Write() only copies into a ring; a writer thread of its own moves the audio
// to the file about ten times a second and rewrites the header each time, so
// the file on disk is a valid WAV at every moment, even if the process dies.
class WavWriter {
 public:
  // Creates the file. Returns nullptr and sets `error` when it cannot be
  // created (missing or read-only folder); no file is left behind then.
  // `on_write_error` runs once, on the writer thread, when a write to the file
  // fails (disk full, file size limit); from then on audio is discarded and
  // the file keeps a header that matches the audio it holds.
  static std::unique_ptr<WavWriter> Create(const std::string& path, unsigned sample_rate, std::string* error,
                                           std::function<void()> on_write_error = {});
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // Real-time safe. Audio that does not fit in the ring (about two seconds
  // behind the writer thread) is dropped.
  void Write(std::span<const std::int16_t> samples);
  // Waits until everything written so far is in the file with its header.
  void Flush();
  unsigned SampleRate() const { return sample_rate_; }
  // True once a write to the file has failed.
  bool Failed() const { return failed_; }

 private:
  WavWriter(sf_private_tag* file, unsigned sample_rate, std::function<void()> on_write_error);
  void Run();
  // Moves the ring's audio to the file; false when a write failed just now.
  bool Drain();

  sf_private_tag* file_;
  const unsigned sample_rate_;
  const std::function<void()> on_write_error_;
  std::atomic<bool> failed_{false};
  SpscRing<std::int16_t> ring_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable flushed_;
  std::uint64_t flush_requested_ = 0;
  std::uint64_t flush_done_ = 0;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace tellaro::stack
