#include "stack/wav_writer.h"

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace tellaro::stack {

namespace {
constexpr auto kWritePeriod = std::chrono::milliseconds(100);
}

std::unique_ptr<WavWriter> WavWriter::Create(const std::string& path, unsigned sample_rate, std::string* error,
                                             std::function<void()> on_write_error) {
  SF_INFO info{};
  info.samplerate = static_cast<int>(sample_rate);
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  // Call audio is private: the file is created for the user alone, even in a
  // folder others may read, before libsndfile opens it.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (error != nullptr) *error = std::strerror(errno);
    return nullptr;
  }
  close(fd);
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr) {
    if (error != nullptr) *error = sf_strerror(nullptr);
    return nullptr;
  }
  // Every write also rewrites the header, so the sizes in it are never stale
  // by more than one write period.
  sf_command(file, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
  sf_command(file, SFC_UPDATE_HEADER_NOW, nullptr, 0);
  return std::unique_ptr<WavWriter>(new WavWriter(file, sample_rate, std::move(on_write_error)));
}

WavWriter::WavWriter(SNDFILE* file, unsigned sample_rate, std::function<void()> on_write_error)
    : file_(file),
      sample_rate_(sample_rate),
      on_write_error_(std::move(on_write_error)),
      // Room for the silence that stands for a stalled sound device.
      ring_(sample_rate * 8),
      thread_([this] { Run(); }) {}

WavWriter::~WavWriter() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  thread_.join();
  Drain();
  sf_close(file_);
}

void WavWriter::Write(std::span<const std::int16_t> samples) { ring_.Write(samples); }

void WavWriter::Flush() {
  std::unique_lock lock(mutex_);
  const std::uint64_t ticket = ++flush_requested_;
  wake_.notify_one();
  flushed_.wait(lock, [&] { return flush_done_ >= ticket || stop_; });
}

bool WavWriter::Drain() {
  std::array<std::int16_t, 4096> chunk;
  for (;;) {
    const std::size_t n = ring_.Read(chunk);
    if (n == 0) return true;
    if (failed_) continue;
    if (sf_write_short(file_, chunk.data(), static_cast<sf_count_t>(n)) != static_cast<sf_count_t>(n)) {
      failed_ = true;
      return false;
    }
  }
}

void WavWriter::Run() {
  std::unique_lock lock(mutex_);
  while (!stop_) {
    wake_.wait_for(lock, kWritePeriod, [&] { return stop_ || flush_requested_ > flush_done_; });
    const std::uint64_t ticket = flush_requested_;
    lock.unlock();
    if (!Drain() && on_write_error_) on_write_error_();
    lock.lock();
    if (ticket > flush_done_) {
      flush_done_ = ticket;
      flushed_.notify_all();
    }
  }
}

}  // namespace tellaro::stack
