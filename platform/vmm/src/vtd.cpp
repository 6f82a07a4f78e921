#include "vmm/vtd.h"

#include "kernel/clock.h"

namespace vmm {

// Host ticks are 100 ns; eight of them make one 0.8-us counter tick.
std::uint64_t VtdGetRealTime() { return static_cast<std::uint64_t>(kernel::HostTimeTicks()) / 8; }

static_assert(kernel::kTicksPerSecond / 8 == kVtdTicksPerSecond);

}  // namespace vmm
