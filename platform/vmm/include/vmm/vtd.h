// The virtual timer device's real-time counter: 1,250,000 ticks a second
// (0.8 us each), from the host clock so a benchmark's time scale applies.
#pragma once

#include <cstdint>

namespace vmm {

inline constexpr std::uint64_t kVtdTicksPerSecond = 1'250'000;

// Ticks since the host clock started; never goes back.
std::uint64_t VtdGetRealTime();

}  // namespace vmm
