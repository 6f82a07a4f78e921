// The unit's analog front end. An entry word written to port 0x3000 enters
// a two-word pipeline: the multiplexer takes the word written before it, so
// the program keeps one scan slot ahead. Each sample interrupt converts the
// channel the multiplexer holds, and a read of port 0x3000 gives the
// conversion of the interrupt before (the converter's result arrives one
// sample period late). Channels carry deterministic signals in raw
// converter codes, counted in samples read of that channel from the start
// of the sample clock.
#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include "sim/ostrane2000.h"

namespace sim::tremolux {

class FrontEnd {
 public:
  // The channel an entry word selects: bits 0..2 hold (channel - 1) xor 7
  // on the main unit; with bit 13 bits 0..5 hold (channel - 9) xor 7.
  static unsigned channelOf(std::uint16_t entryWord);

  void select(std::uint16_t entryWord) {
    selected_ = held_;
    held_ = channelOf(entryWord);
  }
  // A sample interrupt: the converter takes the selected channel.
  void convert() {
    ready_ = converted_;
    converted_ = selected_;
    reading_.reset();
  }
  // The conversion the current interrupt reads (the same for every read in it).
  std::uint16_t read();
  // The sample clock starts: every channel's signal starts again.
  void restart() { samples_.clear(); }
  void setSignal(unsigned channel, const InputSignal& signal) { signals_[channel] = signal; }
  std::uint16_t signal(unsigned channel, std::uint64_t n) const;

 private:
  std::map<unsigned, InputSignal> signals_;
  std::map<unsigned, std::uint64_t> samples_;
  unsigned held_ = 1, selected_ = 1, converted_ = 1, ready_ = 1;
  std::optional<std::uint16_t> reading_;
};

}  // namespace sim::tremolux
