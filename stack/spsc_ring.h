#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <span>
#include <vector>

namespace tellaro::stack {

// A fixed-size ring for one writer thread and one reader thread, neither of
// which ever waits: a full ring drops what does not fit, an empty ring reads
// nothing. Used to take audio off the real-time thread.
template <typename T>
class SpscRing {
 public:
  explicit SpscRing(std::size_t capacity) : buffer_(capacity + 1) {}

  // Writes as much of `data` as fits; returns the number written.
  std::size_t Write(std::span<const T> data) {
    const std::size_t head = head_.load(std::memory_order_relaxed);
    const std::size_t tail = tail_.load(std::memory_order_acquire);
    const std::size_t size = buffer_.size();
    const std::size_t free = (tail + size - head - 1) % size;
    const std::size_t n = std::min(free, data.size());
    for (std::size_t i = 0; i < n; ++i) buffer_[(head + i) % size] = data[i];
    head_.store((head + n) % size, std::memory_order_release);
    return n;
  }

  // Reads up to out.size() items; returns the number read.
  std::size_t Read(std::span<T> out) {
    const std::size_t tail = tail_.load(std::memory_order_relaxed);
    const std::size_t head = head_.load(std::memory_order_acquire);
    const std::size_t size = buffer_.size();
    const std::size_t used = (head + size - tail) % size;
    const std::size_t n = std::min(used, out.size());
    for (std::size_t i = 0; i < n; ++i) out[i] = buffer_[(tail + i) % size];
    tail_.store((tail + n) % size, std::memory_order_release);
    return n;
  }

 private:
  std::vector<T> buffer_;
  std::atomic<std::size_t> head_{0};
  std::atomic<std::size_t> tail_{0};
};

}  // namespace tellaro::stack
