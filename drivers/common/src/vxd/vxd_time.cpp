#include "drivers/common/vxd/vxd_time.h"

#include <algorithm>

#include "vmm/events.h"
#include "vmm/vtd.h"

namespace drivers::common {
namespace {

// One counter tick is 0.8 us, eight 100-ns units.
constexpr std::uint32_t kUnitsPerTick = 8;
constexpr std::uint32_t kLongDelayMicroseconds = 100;
constexpr std::uint32_t kLongDelayWaitMicroseconds = 2000;

}  // namespace

VxdInt64 vxdElapsedTime(const VxdInt64& start) {
  const std::uint64_t ticks = vmm::VtdGetRealTime();
  const VxdInt64 now = VxdInt64::FromParts(static_cast<std::uint32_t>(ticks), static_cast<std::uint32_t>(ticks >> 32),
                                           true) * kUnitsPerTick;
  return now - start;
}

std::uint32_t vxdSamplesPerSecond(std::uint32_t samples, std::uint64_t beginTicks, std::uint64_t endTicks) {
  const std::uint32_t elapsed = std::max<std::uint32_t>(static_cast<std::uint32_t>(endTicks - beginTicks), 1);
  return static_cast<std::uint32_t>(std::uint64_t{samples} * vmm::kVtdTicksPerSecond / elapsed);
}

void vxdDelay(std::uint32_t microseconds) {
  const VxdInt64 start = vxdElapsedTime(VxdInt64{});
  const VxdInt64 wanted = VxdInt64::FromUnsigned(microseconds) * std::uint32_t{10};
  for (;;) {
    if (microseconds > kLongDelayMicroseconds) vmm::Yield(kLongDelayWaitMicroseconds);
    if (vxdElapsedTime(start) >= wanted) return;
  }
}

}  // namespace drivers::common
