// The analog trigger comparator the simulated boards share: the 12-bit code
// of each sample of the watched input against the threshold DAC, as a level
// (above, or below when falling) or as an edge that the hysteresis DAC arms
// (the input must first have been on the other side of it).
#pragma once

#include <cstdint>

namespace sim {

struct AnalogComparator {
  bool level = false;    // else edge
  bool falling = false;  // below / falling, else above / rising
  std::uint16_t threshold = 0;
  std::uint16_t hysteresis = 0;
  bool armed = false;  // an edge may fire

  // One 16-bit sample, compared by its 12 high bits; true when it fires.
  bool fires(std::uint16_t sample);
};

}  // namespace sim
