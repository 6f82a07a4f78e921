// The analog trigger's level DAC behind three lines of a processor port: a
// chip select (active low), a clock and a data line. While the chip is
// selected each falling clock edge shifts in the data line, most significant
// bit first; when the select rises after exactly 16 bits the word is taken.
// The DAC's 12-bit code is the word's low 12 bits; bit 12 picks its second
// output (the /516's DAC B). Words that move no line of a transfer (the
// /512's scan entries share the front-end port) shift nothing, and a select
// that rises after another count of bits takes nothing.
#pragma once

#include <cstdint>

namespace sim::tremolux {

struct DacLines {
  std::uint16_t select, clock, data;
};

class TriggerDac {
 public:
  static constexpr std::uint16_t kCodeMask = 0x0FFF, kSecondOutput = 0x1000;

  explicit TriggerDac(DacLines lines) : lines_(lines) {}

  // A word written to the port the lines belong to.
  void write(std::uint16_t word);
  // The codes of the two outputs (0 until a word is taken).
  std::uint16_t code(bool second = false) const { return codes_[second ? 1 : 0]; }

 private:
  DacLines lines_;
  std::uint16_t last_ = 0xFFFF;  // the lines idle high
  std::uint16_t shifted_ = 0;
  unsigned bits_ = 0;
  std::uint16_t codes_[2] = {0, 0};
};

}  // namespace sim::tremolux
