#include "stack/recorder.h"

namespace tellaro::stack {

std::shared_ptr<Recorder> Recorder::Create(const std::string& path, unsigned sample_rate, std::string* error,
                                           std::function<void()> on_write_error) {
  auto writer = WavWriter::Create(path, sample_rate, error, std::move(on_write_error));
  if (!writer) return nullptr;
  return std::make_shared<Recorder>(std::move(writer));
}

}  // namespace tellaro::stack
