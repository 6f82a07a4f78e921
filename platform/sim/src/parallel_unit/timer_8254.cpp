#include "timer_8254.h"

namespace sim::parallel_unit {
namespace {

constexpr unsigned kControl = 3;
constexpr unsigned kReadBack = 3;  // counter select 11 in a control word
constexpr std::uint8_t kStatusOutput = 0x80;
constexpr std::uint8_t kStatusNullCount = 0x40;

}  // namespace

// Right after a control word the output idles high in every mode but 0
// (interrupt on terminal count), whose output stays low until the count ends.
bool Timer8254::Counter::output() const { return mode() != 0; }

void Timer8254::write(unsigned offset, std::uint8_t value) {
  if (offset == kControl) {
    controlWrite(value);
    return;
  }
  Counter& c = counters_.at(offset);
  switch (c.access()) {
    case Access::Low: c.count = value; break;
    case Access::High: c.count = static_cast<std::uint16_t>(value << 8); break;
    case Access::LowHigh:
      if (!c.writeHigh) {
        c.count = static_cast<std::uint16_t>((c.count & 0xFF00) | value);
        c.writeHigh = true;
        return;  // the count is complete with its high byte
      }
      c.count = static_cast<std::uint16_t>((c.count & 0x00FF) | value << 8);
      c.writeHigh = false;
      break;
    case Access::Latch: return;
  }
  c.loaded = true;
  c.nullCount = false;
}

void Timer8254::controlWrite(std::uint8_t value) {
  const unsigned select = value >> 6;
  if (select == kReadBack) {
    readBack(value);
    return;
  }
  Counter& c = counters_[select];
  if (((value >> 4) & 3) == static_cast<unsigned>(Access::Latch)) {
    if (!c.latch) c.latch = c.count;
    c.latchHigh = false;
    return;
  }
  c.control = value & 0x3F;
  c.loaded = false;
  c.nullCount = true;
  c.writeHigh = false;
  c.readHigh = false;
  c.status.reset();
  c.latch.reset();
}

// Bit 5 clear latches the counts, bit 4 clear the status, of the counters
// whose bits 1..3 are set.
void Timer8254::readBack(std::uint8_t value) {
  for (unsigned n = 0; n < counters_.size(); ++n) {
    if (!(value & (2u << n))) continue;
    Counter& c = counters_[n];
    if (!(value & 0x10) && !c.status) {
      c.status = static_cast<std::uint8_t>((c.output() ? kStatusOutput : 0) | (c.nullCount ? kStatusNullCount : 0) |
                                           c.control);
    }
    if (!(value & 0x20) && !c.latch) {
      c.latch = c.count;
      c.latchHigh = false;
    }
  }
}

std::uint8_t Timer8254::read(unsigned offset) {
  if (offset == kControl) return 0xFF;  // the control word cannot be read
  Counter& c = counters_.at(offset);
  if (c.status) {
    const std::uint8_t status = *c.status;
    c.status.reset();
    return status;
  }
  const std::uint16_t value = c.latch.value_or(c.count);
  std::uint8_t byte = 0;
  bool done = true;
  switch (c.access()) {
    case Access::High: byte = static_cast<std::uint8_t>(value >> 8); break;
    case Access::LowHigh: {
      bool& high = c.latch ? c.latchHigh : c.readHigh;
      byte = static_cast<std::uint8_t>(high ? value >> 8 : value);
      done = high;
      high = !high;
      break;
    }
    default: byte = static_cast<std::uint8_t>(value); break;
  }
  if (done) c.latch.reset();
  return byte;
}

std::optional<std::uint32_t> Timer8254::divisor(unsigned counter) const {
  const Counter& c = counters_.at(counter);
  if (!c.loaded) return std::nullopt;
  return c.count == 0 ? 65536u : c.count;
}

}  // namespace sim::parallel_unit
