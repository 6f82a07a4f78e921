#include "kernel/timing.h"

#include <chrono>
#include <thread>

#include "kernel/clock.h"

namespace {

// 100-ns units between 1601-01-01 and 1970-01-01.
constexpr std::int64_t kEpochDifference = 116444736000000000LL;

std::int64_t SystemTimeAtHostStart() {
  static const std::int64_t start = [] {
    const auto sinceUnix = std::chrono::system_clock::now().time_since_epoch();
    const std::int64_t unixTicks = std::chrono::duration_cast<std::chrono::nanoseconds>(sinceUnix).count() / 100;
    return kEpochDifference + unixTicks - kernel::HostTimeTicks();
  }();
  return start;
}

}  // namespace

LARGE_INTEGER KeQueryPerformanceCounter(PLARGE_INTEGER frequency) {
  if (frequency) frequency->QuadPart = kernel::kTicksPerSecond;
  LARGE_INTEGER now;
  now.QuadPart = kernel::HostTimeTicks();
  return now;
}

void KeQuerySystemTime(PLARGE_INTEGER currentTime) {
  if (currentTime) currentTime->QuadPart = SystemTimeAtHostStart() + kernel::HostTimeTicks();
}

ULONGLONG KeQueryInterruptTime() { return static_cast<ULONGLONG>(kernel::HostTimeTicks()); }

void KeStallExecutionProcessor(ULONG microseconds) {
  const std::int64_t end = kernel::HostTimeTicks() + static_cast<std::int64_t>(microseconds) * 10;
  while (kernel::HostTimeTicks() < end) {
  }
}

NTSTATUS KeDelayExecutionThread(KPROCESSOR_MODE, BOOLEAN, PLARGE_INTEGER interval) {
  if (!interval) return STATUS_INVALID_PARAMETER;
  std::int64_t ticks = -interval->QuadPart;
  if (interval->QuadPart > 0) {
    LARGE_INTEGER now;
    KeQuerySystemTime(&now);
    ticks = interval->QuadPart - now.QuadPart;
  }
  if (ticks > 0) std::this_thread::sleep_for(kernel::ToRealDuration(ticks));
  return STATUS_SUCCESS;
}
