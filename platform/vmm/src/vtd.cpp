#include "vmm/vtd.h"

#include "kernel/clock.h"
#include "kernel/timing.h"

namespace vmm {
namespace {

constexpr std::uint64_t kSystemTicksPerMillisecond = 10'000;
constexpr std::uint64_t kMillisecondsPerDay = 86'400'000;
// 1 January 1980 as a system time: 138,426 days after 1 January 1601.
constexpr std::uint64_t kSystemTimeOf1980 = 138'426ull * kMillisecondsPerDay * kSystemTicksPerMillisecond;
static_assert(kSystemTimeOf1980 == 119'600'064'000'000'000ull);

}  // namespace

// Host ticks are 100 ns; eight of them make one 0.8-us counter tick.
std::uint64_t VtdGetRealTime() { return static_cast<std::uint64_t>(kernel::HostTimeTicks()) / 8; }

static_assert(kernel::kTicksPerSecond / 8 == kVtdTicksPerSecond);

DateAndTime VtdGetDateAndTime() {
  LARGE_INTEGER now{};
  KeQuerySystemTime(&now);
  const auto systemTime = static_cast<std::uint64_t>(now.QuadPart);
  // The timer device knows no date before its epoch.
  const std::uint64_t sinceEpoch =
      (systemTime > kSystemTimeOf1980 ? systemTime - kSystemTimeOf1980 : 0) / kSystemTicksPerMillisecond;
  return {static_cast<std::uint32_t>(sinceEpoch / kMillisecondsPerDay),
          static_cast<std::uint32_t>(sinceEpoch % kMillisecondsPerDay)};
}

std::uint64_t SystemTimeOf(DateAndTime dateAndTime) {
  return kSystemTimeOf1980 +
         (std::uint64_t{dateAndTime.days} * kMillisecondsPerDay + dateAndTime.milliseconds) * kSystemTicksPerMillisecond;
}

}  // namespace vmm
