// The virtual timer device: the real-time counter at 1,250,000 ticks a
// second (0.8 us each), and the date and time, both from the host clock so
// a benchmark's time scale applies.
#pragma once

#include <cstdint>

namespace vmm {

inline constexpr std::uint64_t kVtdTicksPerSecond = 1'250'000;

// Ticks since the host clock started; never goes back.
std::uint64_t VtdGetRealTime();

// The date and time in the timer device's form (UTC, no local-time
// conversion): whole days since 1 January 1980 and milliseconds since that
// day's midnight.
struct DateAndTime {
  std::uint32_t days = 0;
  std::uint32_t milliseconds = 0;
};
DateAndTime VtdGetDateAndTime();

// The same moment as a system time: 100-ns units since 1 January 1601, the
// form the drivers' time stamps take.
std::uint64_t SystemTimeOf(DateAndTime dateAndTime);

}  // namespace vmm
