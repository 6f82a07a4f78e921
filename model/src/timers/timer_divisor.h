// The timer outputs' clock: a 1 MHz clock divided by a 16-bit divisor. A
// frequency is kept as the one its divisor really gives, the divisor being
// 1,000,000 / frequency truncated to a whole number.
#pragma once

#include "com/automation.h"

namespace quendo {

inline constexpr FLOAT kTimerClockHz = 1'000'000.0f;
// The lowest frequency whose divisor fits 16 bits (65535 at 15.259 Hz).
inline constexpr FLOAT kLowestTimerHz = 15.259f;
inline constexpr LONG kLargestTimerDivisor = 65535;
inline constexpr FLOAT kHighestTimerHz = 1'000'000.0f;
// Below this the frequency is out of range altogether; from it up to
// kLowestTimerHz it is refused only because its divisor needs more than 16 bits.
inline constexpr FLOAT kLowestAskedTimerHz = 15.0f;

// False for a frequency outside kLowestTimerHz .. kHighestTimerHz (or not a number).
bool IsTimerFrequency(FLOAT hertz) noexcept;
// The divisor of a frequency that IsTimerFrequency accepts.
LONG TimerDivisor(FLOAT hertz) noexcept;
// What that divisor gives.
FLOAT TimerFrequency(LONG divisor) noexcept;

}  // namespace quendo
