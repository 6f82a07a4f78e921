// The acquisition's pacing: the NT thread, or in the VxD builds a chain of
// 2 ms time-outs and global events, each running one budgeted step.
#include "drivers/parallel_isa/unit_core.h"
#include "vmm/events.h"

namespace drivers::parallel_isa {
namespace {

// The first step 2 ms after the kick, then every 2 ms while armed.
constexpr common::VxdEventChain::Timing kStepTiming{2, 2};
// A step's budget: a half-full block costs 8, a single sample 1.
constexpr int kStepBudget = 32;
constexpr int kHalfFullCost = 8;
constexpr int kSampleCost = 1;

}  // namespace

void UnitCore::useVxdForms() {
  vxdForms_ = true;
  const auto running = [this] {
    return (acq_.flags.load() & (acq_flag::kArmed | acq_flag::kTransfer)) != 0;
  };
  chain_ = std::make_unique<common::VxdEventChain>(kStepTiming, running, [this] { return vxdStep(); });
}

bool UnitCore::wakeWorker() {
  if (!chain_) {
    thread_.wake();
    return true;
  }
  // Inside the step the chain goes on by itself; a closing core starts none.
  if (vmm::InEventCallback() || closing_) return true;
  return chain_->kick();
}

bool UnitCore::vxdStep() {
  std::int64_t unusedTimeout = 0;
  int budget = kStepBudget;
  std::uint8_t firstKind = 0;
  std::uint8_t status = registers_.read(11);
  while (budget > 0) {
    const std::uint8_t due = status & interruptMask();
    if (due == 0) break;
    const std::uint8_t kind = due & (unit_status::kHalfFull | unit_status::kNotEmpty);
    if (firstKind == 0) firstKind = kind;
    const bool halfFull = (kind & unit_status::kHalfFull) != 0;
    const std::uint32_t moved = transferStep(status, unusedTimeout);
    if (moved == 0) break;
    budget -= halfFull ? kHalfFullCost : kSampleCost;
    // A change of the status kind ends the run after this block.
    if (kind != firstKind) break;
    status = registers_.read(11);
  }
  return (acq_.flags.load() & (acq_flag::kArmed | acq_flag::kTransfer)) != 0;
}

}  // namespace drivers::parallel_isa
