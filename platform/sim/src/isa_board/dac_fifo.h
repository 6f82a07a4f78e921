// The ISA board's DAC FIFO: words written to register 22 in order, played
// round and round at the DAC pacer's rate once a FIFO mode is set, to DAC 0
// (mode 1), DAC 1 and DAC 0 in turn (mode 2, words in pairs), or both (mode 3).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace sim::isa_board {

class DacFifo {
 public:
  explicit DacFifo(std::size_t capacity) : capacity_(capacity) {}

  std::size_t capacity() const { return capacity_; }
  std::size_t size() const { return words_.size(); }
  const std::vector<std::uint16_t>& words() const { return words_; }
  void clear() { words_.clear(); }
  // A word from the host; a full FIFO drops it.
  void push(std::uint16_t word) {
    if (words_.size() < capacity_) words_.push_back(word);
  }
  // Register 24's bits 1 (at or below the half mark) and 2 (full).
  std::uint8_t statusBits() const;

  // The mode (register 9 bits 1-2) from host time `now`.
  void setMode(unsigned mode, std::int64_t now);
  unsigned mode() const { return mode_; }
  // What DAC n shows at `now` with the pacer's period (100-ns ticks), or
  // nothing when the FIFO does not drive it.
  std::optional<std::uint16_t> output(unsigned n, std::int64_t now, std::int64_t period) const;

 private:
  const std::size_t capacity_;
  std::vector<std::uint16_t> words_;
  unsigned mode_ = 0;
  std::int64_t started_ = 0;
};

}  // namespace sim::isa_board
