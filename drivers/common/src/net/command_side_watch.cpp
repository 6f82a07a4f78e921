// The client's side of a disarm it handed over to the event step.
#include "drivers/common/net/command_side_watch.h"

#include "kernel/clock.h"
#include "kernel/timing.h"

namespace drivers::common {

namespace {
// How long a client's stop or close lets the step finish a disarm before it
// gives up on the unit: a unit that answers promptly is done well within it.
constexpr std::int64_t kSettleTicks = kernel::kTicksPerSecond / 2;
constexpr LONGLONG kLookEveryTicks = 5 * kernel::kTicksPerMillisecond;
}  // namespace

void settleHandedOverDisarm(const CommandSideWatch& watch, NetLink* net) {
  if (net == nullptr || !watch.disarmPending()) return;
  const std::int64_t until = kernel::HostTimeTicks() + kSettleTicks;
  while (watch.disarmPending() && kernel::HostTimeTicks() < until) {
    LARGE_INTEGER interval;
    interval.QuadPart = -kLookEveryTicks;
    KeDelayExecutionThread(KernelMode, FALSE, &interval);
  }
  if (watch.disarmPending()) net->abandonExchanges();
}

}  // namespace drivers::common
