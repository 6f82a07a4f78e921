// The client's side of a disarm it handed over to the event step.
#include "drivers/common/net/command_side_watch.h"

#include "kernel/clock.h"
#include "kernel/timing.h"

namespace drivers::common {

namespace {
// How long a client's stop waits on a disarm it handed over once the unit
// has sent nothing on either connection: well past what a slow unit takes
// to answer (seconds late), and far inside the link's own bound, so that
// a stop never waits out the link for a unit that stopped answering.
constexpr ULONGLONG kSilenceTicks = 10 * 10'000'000ULL;  // 10 s in 100-ns units
constexpr LONGLONG kLookEveryTicks = 5 * kernel::kTicksPerMillisecond;
// How long a client's disarm waits for the step it resumed: far inside the
// caller's patience, and many times what a prompt unit's disarm takes.
constexpr ULONGLONG kAwaitTicks = 2 * 10'000'000ULL;  // 2 s in 100-ns units

void lookAgainSoon() {
  LARGE_INTEGER interval;
  interval.QuadPart = -kLookEveryTicks;
  KeDelayExecutionThread(KernelMode, FALSE, &interval);
}
}  // namespace

void settleHandedOverDisarm(const CommandSideWatch& watch, NetLink* net) {
  if (net == nullptr || !watch.disarmPending()) return;
  while (watch.disarmPending()) {
    const ULONGLONG heard = net->lastHeardAt();  // before now: never later than it
    // A close of a unit that sends nothing gives up sooner, at its own bound.
    if (net->closeOverdue() || KeQueryInterruptTime() - heard > kSilenceTicks) {
      net->abandonExchanges();
      return;
    }
    lookAgainSoon();
  }
}

void awaitHandedOverDisarm(const CommandSideWatch& watch) {
  const ULONGLONG until = KeQueryInterruptTime() + kAwaitTicks;
  while (watch.disarmPending() && KeQueryInterruptTime() < until) lookAgainSoon();
}

}  // namespace drivers::common
