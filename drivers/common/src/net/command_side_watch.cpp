// The client's side of a disarm it handed over to the event step.
#include "drivers/common/net/command_side_watch.h"

#include <algorithm>

#include "kernel/clock.h"
#include "kernel/timing.h"

namespace drivers::common {

namespace {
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
  // A unit that answers, however late, is waited for (its disarm keeps its
  // own bound); one silent for an exchange's whole bound is abandoned. A
  // shorter silence would drop a slow unit the link still waits for, or cut
  // a stream whose tail a retransmission holds.
  const ULONGLONG silence = ULONGLONG{net->timeouts().transaction} * 10'000;
  ULONGLONG heard = KeQueryInterruptTime();
  std::uint32_t streamed = net->dataBytesReceived();
  while (watch.disarmPending()) {
    const ULONGLONG now = KeQueryInterruptTime();
    if (const std::uint32_t bytes = net->dataBytesReceived(); bytes != streamed) {
      streamed = bytes;
      heard = now;
    }
    heard = std::max(heard, net->lastAnswerAt());
    if (now - heard > silence) {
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
