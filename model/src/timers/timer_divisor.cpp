#include "timers/timer_divisor.h"

#include <cmath>

namespace quendo {

bool IsTimerFrequency(FLOAT hertz) noexcept { return hertz >= kLowestTimerHz && hertz <= kHighestTimerHz; }

LONG TimerDivisor(FLOAT hertz) noexcept {
  return static_cast<LONG>(std::lround(static_cast<double>(kTimerClockHz) / hertz));
}

FLOAT TimerFrequency(LONG divisor) noexcept {
  return static_cast<FLOAT>(static_cast<double>(kTimerClockHz) / divisor);
}

}  // namespace quendo
