// The acquisition's pacing: the NT thread, or in the VxD builds budgeted
// steps run as global events, scheduled by the unit's interrupt or by a
// chain of 2 ms time-outs.
#include "driver_contract/command_views.h"
#include "drivers/common/vxd/vxd_client_event.h"
#include "drivers/parallel_isa/unit_core.h"
#include "vmm/events.h"

namespace drivers::parallel_isa {
namespace {

// The first step 2 ms after the kick, then every 2 ms while armed.
constexpr common::VxdEventChain::Timing kStepTiming{2, 2};
// Where the interrupt paces the steps, a look every 100 ms whether the
// board still answers: a board gone from the bus raises no request.
constexpr common::VxdEventChain::Timing kWatchTiming{100, 100};
// A step's budget: a half-full block costs 8, a single sample 1.
constexpr int kStepBudget = 32;
constexpr int kHalfFullCost = 8;
constexpr int kSampleCost = 1;
// How often a closing core looks whether the interrupt's steps have ended.
constexpr std::uint32_t kIdleYieldMicroseconds = 100;

}  // namespace

void UnitCore::useVxdForms() {
  vxdForms_ = true;
  const auto running = [this] {
    return (acq_.flags.load() & (acq_flag::kArmed | acq_flag::kTransfer)) != 0;
  };
  chain_ = std::make_unique<common::VxdEventChain>(kStepTiming, running, [this] { return vxdStep(); });
  watch_ = std::make_unique<common::VxdEventChain>(
      kWatchTiming, [this] { return transferActive(); }, [this] { return vxdWatch(); });
}

bool UnitCore::wakeWorker() {
  if (!chain_) {
    thread_.wake();
    return true;
  }
  // Inside the step the chain goes on by itself; a closing core starts none.
  if (vmm::InEventCallback() || closing_) return true;
  if (vxdInterruptPaces_ && !vxdForcedPolling_) {
    scheduleVxdStep();
    watch_->kick();
    return true;
  }
  return chain_->kick();
}

void UnitCore::scheduleVxdStep() {
  if (!chain_) return;
  // Counted before the closing mark is looked at: a closing core either
  // sees this step and waits for it, or this call sees the mark.
  ++vxdStepsQueued_;
  if (closing_ || vxdStepPending_.exchange(true)) {
    --vxdStepsQueued_;
    return;
  }
  vmm::ScheduleGlobalEvent([this] {
    vxdStepPending_ = false;
    // Events run one at a time, so a time-out's step never runs alongside.
    if (!closing_) vxdStep();
    --vxdStepsQueued_;
  });
}

void UnitCore::waitForVxdSteps() {
  while (vxdStepsQueued_.load() != 0 && !vmm::InEventCallback()) vmm::Yield(kIdleYieldMicroseconds);
}

bool UnitCore::vxdWatch() {
  // The step finds the board gone and ends the run with what it took.
  if (!unitAnswers()) vxdStep();
  return transferActive();
}

std::uint32_t UnitCore::clientEvent() {
  const std::lock_guard lock(stateLock_);
  return acq_.start[driver_contract::record_views::AdcStart::clientEvent.index];
}

bool UnitCore::vxdStep() {
  const bool transferring = transferActive();
  std::int64_t unusedTimeout = 0;
  int budget = kStepBudget;
  std::uint8_t firstKind = 0;
  std::uint8_t status = registers_.read(11);
  // Nothing due: a unit pulled from its port shows no request at all.
  if (transferring && (status & interruptMask()) == 0 && !unitAnswers()) endUnanswered(unusedTimeout);
  while (budget > 0) {
    const std::uint8_t due = status & interruptMask();
    if (due == 0) break;
    const std::uint8_t kind = due & (unit_status::kHalfFull | unit_status::kNotEmpty);
    if (firstKind == 0) firstKind = kind;
    const bool halfFull = (kind & unit_status::kHalfFull) != 0;
    const std::uint32_t moved = transferStep(unusedTimeout);
    if (moved == 0) break;
    budget -= halfFull ? kHalfFullCost : kSampleCost;
    // A change of the status kind ends the run after this block.
    if (kind != firstKind) break;
    status = registers_.read(11);
  }
  // A step that used up its budget while samples were still due goes on at
  // once where no time-out follows: the unit raises no new request while
  // its FIFO stays above the half mark.
  if (budget <= 0 && vxdInterruptPaces_ && !vxdForcedPolling_) scheduleVxdStep();
  // The client learns of every step that served its transfer, the last one
  // (the transfer's end) included.
  if (transferring) common::vxdSignalClientEvent(clientEvent());
  return (acq_.flags.load() & (acq_flag::kArmed | acq_flag::kTransfer)) != 0;
}

}  // namespace drivers::parallel_isa
