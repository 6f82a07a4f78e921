#include "drivers/common/vxd/vxd_event_chain.h"

#include <utility>

namespace drivers::common {
namespace {

constexpr std::uint32_t kWaitTries = 10'000;
constexpr std::uint32_t kStopYieldMicroseconds = 100;

}  // namespace

VxdEventChain::VxdEventChain(Timing timing, std::function<bool()> isRunning, std::function<bool()> step)
    : timing_(timing), isRunning_(std::move(isRunning)), step_(std::move(step)) {}

VxdEventChain::~VxdEventChain() {
  // A callback still to run uses this object: the wait goes on until none is.
  while (!stop()) {
  }
}

bool VxdEventChain::kick() {
  std::lock_guard guard(mutex_);
  ++generation_;
  // The old chain's callback, once it left the queue, finds itself replaced.
  if (pending_ != 0 && vmm::CancelEvent(pending_)) settle();
  stopRequest_ = false;
  arm(timing_.firstMilliseconds);
  return active_;
}

bool VxdEventChain::stop() {
  {
    std::lock_guard guard(mutex_);
    stopRequest_ = true;
    if (pending_ != 0 && vmm::CancelEvent(pending_)) {
      settle();
      pending_ = 0;
      active_ = false;
    }
  }
  return waitForEnd(kWaitTries, kStopYieldMicroseconds);
}

void VxdEventChain::requestStop() {
  std::lock_guard guard(mutex_);
  stopRequest_ = true;
}

bool VxdEventChain::waitForEnd(std::uint32_t tries, std::uint32_t microseconds) {
  for (std::uint32_t i = 0;; ++i) {
    {
      std::lock_guard guard(mutex_);
      if (outstanding_ == 0) return true;
    }
    if (i == tries) return false;
    vmm::Yield(microseconds);
  }
}

void VxdEventChain::arm(std::uint32_t milliseconds) {
  pending_ = vmm::SetAsyncTimeOut(milliseconds, [this, generation = generation_] { onTimeOut(generation); });
  if (pending_ != 0) ++outstanding_;
  active_ = pending_ != 0;
}

void VxdEventChain::onTimeOut(Generation generation) {
  std::lock_guard guard(mutex_);
  settle();
  if (generation != generation_) return;
  pending_ = 0;
  if (!stopRequest_) {
    pending_ = vmm::ScheduleGlobalEvent([this, generation] { onGlobalEvent(generation); });
    if (pending_ != 0) ++outstanding_;
  }
  active_ = pending_ != 0;
}

void VxdEventChain::onGlobalEvent(Generation generation) {
  {
    std::lock_guard guard(mutex_);
    const bool current = generation == generation_;
    if (current) pending_ = 0;
    if (!current || stopRequest_) {
      if (current) active_ = false;
      return settle();
    }
    // This callback stays outstanding until its step has returned.
    stepBusy_ = true;
  }
  const bool stillRunning = isRunning_() && step_();
  std::lock_guard guard(mutex_);
  stepBusy_ = false;
  settle();
  // A kick during the step started a chain of its own, already scheduled.
  if (generation != generation_) return;
  if (stillRunning && !stopRequest_) return arm(timing_.nextMilliseconds);
  active_ = false;
}

}  // namespace drivers::common
