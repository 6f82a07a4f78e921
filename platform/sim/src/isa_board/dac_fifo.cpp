/*
 * Computes what a DAC plays from the time elapsed since a mode was set, so nothing has to run
 * between calls.
 */
#include "dac_fifo.h"

#include <algorithm>

namespace sim::isa_board {

std::uint8_t DacFifo::statusBits() const {
  std::uint8_t bits = 0;
  if (words_.size() <= capacity_ / 2) bits |= 0x02;
  if (words_.size() >= capacity_) bits |= 0x04;
  return bits;
}

void DacFifo::setMode(unsigned mode, std::int64_t now) {
  // Only leaving mode 0 restarts the count; a change between nonzero modes keeps the playing
  // position.
  if (mode != 0 && mode_ == 0) started_ = now;
  mode_ = mode;
}

std::optional<std::uint16_t> DacFifo::output(unsigned n, std::int64_t now, std::int64_t period) const {
  if (mode_ == 0 || words_.empty() || period <= 0 || (mode_ == 1 && n != 0)) return std::nullopt;
  const std::uint64_t updates = static_cast<std::uint64_t>(std::max<std::int64_t>(now - started_, 0) / period);
  if (mode_ != 2) return words_[updates % words_.size()];
  // Mode 2: each update writes a pair, DAC 1's word first.
  const std::size_t pairs = words_.size() / 2;
  if (pairs == 0) return std::nullopt;
  // With 6 words and updates = 4, pair 4 % 3 = 1 is playing: DAC 1 shows word 2, DAC 0 word 3.
  return words_[2 * (updates % pairs) + (n == 1 ? 0 : 1)];
}

}  // namespace sim::isa_board
