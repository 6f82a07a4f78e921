// The FPGA's sample FIFO as one contiguous run of samples: the DMA side
// takes a block of them with one copy, and a block of scans goes in the
// same way. Samples leave from the front; the storage is reused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace sim::ostrane2000 {

class SampleFifo {
 public:
  std::size_t size() const { return samples_.size() - head_; }
  bool empty() const { return size() == 0; }
  void clear() {
    samples_.clear();
    head_ = 0;
  }
  void push(std::uint16_t value) { samples_.push_back(value); }
  // Room for `count` more samples at the back, to be filled by the caller.
  std::span<std::uint16_t> append(std::size_t count) {
    const std::size_t at = samples_.size();
    samples_.resize(at + count);
    return std::span<std::uint16_t>(samples_).subspan(at);
  }
  std::uint16_t at(std::size_t index) const { return samples_[head_ + index]; }
  // The samples held, oldest first.
  std::span<const std::uint16_t> contents() const { return std::span<const std::uint16_t>(samples_).subspan(head_); }
  std::uint16_t pop() {
    const std::uint16_t value = samples_[head_];
    drop(1);
    return value;
  }
  void drop(std::size_t count);

 private:
  std::vector<std::uint16_t> samples_;
  std::size_t head_ = 0;  // the oldest sample
};

}  // namespace sim::ostrane2000
