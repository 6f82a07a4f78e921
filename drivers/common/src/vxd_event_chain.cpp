#include "drivers/common/vxd_event_chain.h"

#include <utility>

namespace drivers::common {
namespace {

constexpr std::uint32_t kWaitTries = 10'000;
constexpr std::uint32_t kKickYieldMicroseconds = 10;
constexpr std::uint32_t kStopYieldMicroseconds = 100;

}  // namespace

VxdEventChain::VxdEventChain(Timing timing, std::function<bool()> isRunning, std::function<bool()> step)
    : timing_(timing), isRunning_(std::move(isRunning)), step_(std::move(step)) {}

VxdEventChain::~VxdEventChain() {
  stopRequest_ = true;
  // A pending time-out or event that is dropped ends the chain here; one
  // that runs ends it itself, and its callbacks use this object, so the
  // wait goes on until then.
  if (vmm::CancelEvent(pending_.exchange(0))) end();
  while (!waitForEnd(kWaitTries, kStopYieldMicroseconds)) {
  }
}

bool VxdEventChain::kick() {
  if (active_) {
    stopRequest_ = true;
    if (!waitForEnd(kWaitTries, kKickYieldMicroseconds)) return false;
  }
  stopRequest_ = false;
  active_ = true;
  arm(timing_.firstMilliseconds);
  return true;
}

bool VxdEventChain::stop() {
  stopRequest_ = true;
  return waitForEnd(kWaitTries, kStopYieldMicroseconds);
}

bool VxdEventChain::waitForEnd(std::uint32_t tries, std::uint32_t microseconds) {
  for (std::uint32_t i = 0; i < tries && active_; ++i) vmm::Yield(microseconds);
  return !active_;
}

void VxdEventChain::arm(std::uint32_t milliseconds) {
  pending_ = vmm::SetAsyncTimeOut(milliseconds, [this] { onTimeOut(); });
}

void VxdEventChain::onTimeOut() {
  if (stopRequest_) return end();
  pending_ = vmm::ScheduleGlobalEvent([this] { onGlobalEvent(); });
}

void VxdEventChain::onGlobalEvent() {
  if (stepBusy_ || stopRequest_ || !isRunning_()) return end();
  stepBusy_ = true;
  const bool stillRunning = step_();
  stepBusy_ = false;
  if (stillRunning && !stopRequest_) return arm(timing_.nextMilliseconds);
  end();
}

void VxdEventChain::end() {
  pending_ = 0;
  active_ = false;
}

}  // namespace drivers::common
