#pragma once

#include <functional>
#include <memory>
#include <string>

#include "stack/media_port.h"
#include "stack/wav_writer.h"

namespace tellaro::stack {

// A bridge port that records everything connected to it into a 16-bit PCM
// mono WAV file at `sample_rate` (normally the bridge rate). The file is a
// valid WAV from creation on; removing the recorder from the bridge and
// destroying it closes the file.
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
  void PutFrame(std::span<const std::int16_t> frame) override { writer_->Write(frame); }
  bool GetFrame(std::span<std::int16_t>) override { return false; }

  explicit Recorder(std::unique_ptr<WavWriter> writer) : writer_(std::move(writer)) {}

 private:
  std::unique_ptr<WavWriter> writer_;
};

}  // namespace tellaro::stack
