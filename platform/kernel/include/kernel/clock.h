// The host clock: one time base for the drivers (performance counter, system
// time, time-outs, timers) and the simulated hardware, so that what a device
// owes (elapsed time x rate) agrees with what the driver waited for.
// Real monotonic time by default; a time scale makes host time run faster
// (or slower) than real time for benchmarks. Host time never jumps back.
#pragma once

#include <chrono>
#include <cstdint>

namespace kernel {

// Host time in 100-ns units since the host clock started.
std::int64_t HostTimeTicks();

// Host time per real time: 1.0 real time, 10.0 ten times faster. Must be > 0;
// other values are ignored. Continuity is kept at the change.
void SetTimeScale(double scale);
double TimeScale();

// Real time that corresponds to a span of host time, for bounded waits.
std::chrono::nanoseconds ToRealDuration(std::int64_t hostTicks);

// The simulated hardware's time: host time sped up by a further factor that
// reaches the simulated devices alone (their clocks, what they owe, their
// wakes). A benchmark can so run a board far faster than real time while
// the drivers, the library and the model wait and poll in host time, as
// they would beside a real board. The factor is 1 by default (hardware time
// is then host time); continuity is kept at a change; values <= 0 are ignored.
std::int64_t HardwareTimeTicks();
void SetHardwareTimeFactor(double factor);
double HardwareTimeFactor();
// Hardware time per real time: TimeScale() x HardwareTimeFactor().
double HardwareTimeScale();
// Real time that corresponds to a span of hardware time.
std::chrono::nanoseconds HardwareToRealDuration(std::int64_t hardwareTicks);

// Host ticks per second (10,000,000: 100-ns units).
inline constexpr std::int64_t kTicksPerSecond = 10'000'000;
inline constexpr std::int64_t kTicksPerMillisecond = 10'000;

}  // namespace kernel
