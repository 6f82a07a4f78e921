#include "analog_comparator.h"

namespace sim {

bool AnalogComparator::fires(std::uint16_t sample) {
  const int code = sample >> 4;
  const bool beyond = falling ? code < threshold : code > threshold;
  if (level) return beyond;
  const bool fired = armed && beyond;
  if (falling ? code > hysteresis : code < hysteresis) armed = true;
  return fired;
}

}  // namespace sim
