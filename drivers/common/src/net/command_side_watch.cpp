// The client's side of a disarm it handed over to the event step.
#include "drivers/common/net/command_side_watch.h"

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

void CommandSideWatch::stopTransferForStop(NetLink* net, const std::function<void()>& stopTransfer) {
  if (!stopAsked() || transferStopped()) return;
  stopTransfer();
  transferStopped_ = true;
  if (net != nullptr) EndAdcBackgroundTransferUnread(*net);
}

NetStreamEnd CommandSideWatch::takeRestOfHaltedStream(NetLink& net, ULONGLONG haltSentAt,
                                                      const std::function<bool()>& movePass,
                                                      const std::function<void()>& stopTransfer) {
  const bool restHadItsTime =
      stopAsked() && KeQueryInterruptTime() - haltSentAt >= ULONGLONG{net.timeouts().streamSilence} * 10'000;
  if (restHadItsTime) {
    TakeArrivedAdcBackgroundTransfer(net, movePass);
    if (AdcBackgroundTransferSentAll(net)) {
      stopTransferForStop(&net, stopTransfer);
      return NetStreamEnd::Whole;
    }
  }
  NetStreamEnd end = NetStreamEnd::Whole;
  EndAdcBackgroundTransfer(net, movePass, &end);
  return end;
}

bool settleHandedOverDisarm(CommandSideWatch& watch, NetLink* net) {
  if (net == nullptr || !watch.disarmPending()) return false;
  watch.askStop();
  // The unit's own bound on an exchange: a unit that answers within it,
  // however late, is answering.
  const ULONGLONG silence = ULONGLONG{net->timeouts().transaction} * 10'000;
  while (watch.disarmPending() && !watch.transferStopped()) {
    const ULONGLONG heard = net->lastHeardAt();  // before now: never later than it
    // A close of a unit that sends nothing gives up sooner, at its own bound.
    if (net->closeOverdue() || KeQueryInterruptTime() - heard > silence) {
      net->abandonExchanges();
      break;
    }
    lookAgainSoon();
  }
  return watch.transferStopped();
}

void awaitHandedOverDisarm(const CommandSideWatch& watch) {
  const ULONGLONG until = KeQueryInterruptTime() + kAwaitTicks;
  while (watch.disarmPending() && KeQueryInterruptTime() < until) lookAgainSoon();
}

}  // namespace drivers::common
