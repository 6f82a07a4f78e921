// The counter module of the expansion bus (card type 25, the Tqm17): eight
// inputs, each a counter, period or pulse-width timer, with a digital output
// byte and a detection byte.
//
// The host programs it with card commands to its bank:
//   0xD1 2 position level     the comparator level of the channel at a
//                             hardware position (3, 2, 1, 7, 6, 5, 8, 4 for
//                             channels 1..8; position 0 ends the list)
//   0xD1 34 stream            the channels' settings as a bit string, most
//                             significant bit first: 4 zero bits, then for
//                             channels 8 down to 1 a 16-bit word (mode in
//                             bits 0..2, mode flags in 3..9, mapped channel
//                             in 10..13, tick size in 14..15), then 8-bit
//                             debounce words and 8-bit input words
//   0xD9 2 mask value         the digital output byte takes the masked bits
// Modes: 1 counts rising edges, 5 decodes an encoder (counted like the
// counter: the inputs carry no quadrature pair), 2 measures the period in
// ticks, 3 the pulse width (the inputs are square waves: half the period),
// 4 times the interval between edges (the period again). Mode flags: 0x01
// clear on read, 0x02 no rollover (the counter stops at its top), 0x04 32
// bits, 0x40 count the mapped channel's input; in period mode bits 0..1
// give the periods
// timed (1, 10, 100, 1000).
//
// Each input carries a square wave of a set frequency from the start of the
// sample clock; a counter's value at a moment is the rising edges since the
// clock started (or since it was last latched, with clear on read). The
// counters latch at the start of each scan (the first slot of a scan), or,
// with flag 0x08 (latch on the mapped channel), when their low word is
// read; a scan reads a counter as its low word and then its high word (the
// latched count's upper half). The detection byte reads 0:
// the module keeps no setpoint tables of its own here.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace sim::tremolux {

class CounterModule {
 public:
  static constexpr unsigned kChannels = 8;
  // What a digital scan slot of the module reads.
  enum class Slot : std::uint8_t { CounterLow, CounterHigh, DigitalOutput, DetectionByte };

  // The voltage input (0..7) that multiplexer position 0..7 reaches: the
  // module's multiplexer takes the position's bits 0 and 2 exchanged, where
  // a plainly wired module takes the position xor 7.
  static constexpr unsigned inputAt(unsigned position) {
    return (position & 2u) | (position & 1u) << 2 | (position >> 2 & 1u);
  }

  // A card command the host sent while the module's bank was selected.
  void command(std::uint8_t command, const std::vector<std::uint8_t>& data);
  // The square wave on input 1..8 (0 Hz: none).
  void setInput(unsigned input, double hertz);
  // The sample clock started: the counts start again.
  void restart();
  // A scan starts: the counters that latch at its start do.
  void scanStarts(std::int64_t atNs);
  // The word a slot of channel 1..8 reads at a moment after the clock started.
  std::uint16_t read(unsigned channel, Slot slot, std::int64_t atNs);

  std::uint8_t output() const { return output_; }
  std::uint8_t level(unsigned channel) const { return channels_.at(channel - 1).level; }
  std::uint16_t settings(unsigned channel) const { return channels_.at(channel - 1).settings; }

 private:
  struct Channel {
    std::uint8_t level = 0;
    // Until the host programs it: counting its own input, 16 bits, rolling over.
    std::uint16_t settings = 1;
    std::uint64_t clearedAt = 0;  // edges counted when it was last cleared
    std::uint32_t latched = 0;
  };
  std::uint64_t edges(unsigned input, std::int64_t atNs) const;
  std::uint32_t measure(Channel& channel, unsigned number, std::int64_t atNs);
  static bool latchesAtScanStart(const Channel& channel);

  std::array<Channel, kChannels> channels_{};
  std::array<double, kChannels> hertz_{};
  std::uint8_t output_ = 0;
};

}  // namespace sim::tremolux
