#include "timers/timer_divisor.h"

#include <cmath>

namespace quendo {

bool IsTimerFrequency(FLOAT hertz) noexcept { return hertz >= kLowestTimerHz && hertz <= kHighestTimerHz; }

LONG TimerDivisor(FLOAT hertz) noexcept {
  const auto divisor = static_cast<LONG>(static_cast<double>(kTimerClockHz) / hertz);
  // A frequency kept from divisor d + 1 may, as a 32-bit float, lie a hair
  // above the true one; it still names that divisor.
  return TimerFrequency(divisor + 1) == hertz ? divisor + 1 : divisor;
}

FLOAT TimerFrequency(LONG divisor) noexcept {
  return static_cast<FLOAT>(static_cast<double>(kTimerClockHz) / divisor);
}

}  // namespace quendo
