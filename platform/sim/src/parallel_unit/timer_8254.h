// The 8254 counter/timer of the older units and the ISA board, as its
// registers answer: a control word per counter (read/write mode, counting
// mode, BCD), counts loaded low byte then high byte (or one of them), the
// counter-latch and read-back commands, and the status byte a read-back
// latches (output, null count, the programmed mode bits).
//
// The pacer chains counter 2 into counter 1; what the acquisition needs of
// it is the divisor each counter was loaded with (0 stands for 65,536).
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace sim::parallel_unit {

class Timer8254 {
 public:
  // Register offsets 0..2 are counters 0..2, 3 the control word.
  void write(unsigned offset, std::uint8_t value);
  std::uint8_t read(unsigned offset);

  // The divisor loaded into a counter (1..65,536), nothing while unloaded.
  std::optional<std::uint32_t> divisor(unsigned counter) const;
  std::uint8_t controlWord(unsigned counter) const { return counters_.at(counter).control; }

 private:
  enum class Access : std::uint8_t { Latch = 0, Low = 1, High = 2, LowHigh = 3 };

  struct Counter {
    std::uint8_t control = 0;  // the last control word (counter bits cleared)
    std::uint16_t count = 0;
    bool loaded = false;
    bool nullCount = true;
    bool writeHigh = false;  // LowHigh: the next count byte is the high byte
    bool readHigh = false;
    std::optional<std::uint8_t> status;  // latched by a read-back
    std::optional<std::uint16_t> latch;  // latched count
    bool latchHigh = false;
    Access access() const { return static_cast<Access>((control >> 4) & 3); }
    unsigned mode() const { return (control >> 1) & 7; }
    bool output() const;
  };

  void controlWrite(std::uint8_t value);
  void readBack(std::uint8_t value);

  std::array<Counter, 3> counters_{};
};

}  // namespace sim::parallel_unit
