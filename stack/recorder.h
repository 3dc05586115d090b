#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "stack/media_port.h"
#include "stack/wav_writer.h"

namespace tellaro::stack {

// A bridge port that records everything connected to it into a 16-bit PCM
// mono WAV file at `sample_rate` (normally the bridge rate). The file is a
// valid WAV from creation on; removing the recorder from the bridge and
// destroying it closes the file. The file keeps to real time, not to the
// clock that drives the bridge: a sound device that stalls (or is replaced)
// leaves silence of the length it missed, so a call recorded is as long as
// it lasted.
class Recorder final : public MediaPort {
 public:
  // Returns nullptr and sets `error` when the file cannot be created; no file
  // is left behind then. `on_write_error` runs once, on the writer's thread,
  // when writing fails later (disk full); the file stays a valid WAV.
  static std::shared_ptr<Recorder> Create(const std::string& path, unsigned sample_rate, std::string* error,
                                          std::function<void()> on_write_error = {});

  // Waits until all audio given so far is in the file.
  void Flush() { writer_->Flush(); }
  // True once writing to the file has failed.
  bool Failed() const { return writer_->Failed(); }

  unsigned ClockRate() const override { return writer_->SampleRate(); }
  void PutFrame(std::span<const std::int16_t> frame) override;
  bool GetFrame(std::span<std::int16_t>) override { return false; }

  explicit Recorder(std::unique_ptr<WavWriter> writer) : writer_(std::move(writer)) {}
  ~Recorder() override;
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

 private:
  using Clock = std::chrono::steady_clock;
  // Samples real time asks for since the first frame.
  std::uint64_t Due(Clock::time_point now) const;
  void WriteSilence(std::uint64_t samples);

  std::unique_ptr<WavWriter> writer_;
  bool started_ = false;
  Clock::time_point start_{};
  std::uint64_t written_ = 0;
};

}  // namespace tellaro::stack
