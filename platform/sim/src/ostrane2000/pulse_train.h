// A pulse train on one of the board's input pins (an external clock, a
// counter's input): rising edges at origin + k x period for every whole k,
// falling edges half a period later. A period of 0 is a silent pin.
#pragma once

#include <cstdint>

namespace sim::ostrane2000 {

struct PulseTrain {
  std::int64_t origin = 0;
  std::int64_t period = 0;
  bool rising = true;  // which edges count

  bool silent() const { return period <= 0; }
  // Edges that counted in (from, to].
  std::uint64_t edges(std::int64_t from, std::int64_t to) const {
    if (silent() || to <= from) return 0;
    return static_cast<std::uint64_t>(index(to) - index(from));
  }
  // The tick of the n-th counted edge after `from` (n from 1).
  std::int64_t edgeAfter(std::int64_t from, std::uint64_t n) const {
    return first() + (index(from) + static_cast<std::int64_t>(n)) * period;
  }

 private:
  std::int64_t first() const { return origin + (rising ? 0 : period / 2); }
  // floor((t - first) / period): edges at or before t, less a constant.
  std::int64_t index(std::int64_t t) const {
    const std::int64_t d = t - first();
    return d >= 0 ? d / period : -((-d + period - 1) / period);
  }
};

}  // namespace sim::ostrane2000
