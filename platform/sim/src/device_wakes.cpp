/*
 * Runs callbacks at hardware-clock ticks on one thread, which starts with the first real schedule.
 * Each owner has at most one pending wake, so scheduling again replaces it, and an empty tick or
 * callback removes it. Callbacks run with the lock released, so they may call schedule themselves.
 */
#include "sim/device_wakes.h"

#include <algorithm>
#include <utility>

#include "kernel/clock.h"
#include "kernel/host_priority.h"

namespace sim {

DeviceWakes::~DeviceWakes() {
  {
    std::lock_guard guard(lock_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void DeviceWakes::schedule(const void* owner, std::optional<std::int64_t> tick, std::function<void()> wake) {
  {
    std::lock_guard guard(lock_);
    if (!tick || !wake) {
      pending_.erase(owner);
      return;
    }
    pending_[owner] = Pending{*tick, std::move(wake)};
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  }
  changed_.notify_all();
}

void DeviceWakes::cancel(const void* owner) {
  std::unique_lock guard(lock_);
  pending_.erase(owner);
  // Waits out a wake of this owner that is already running. Called from inside that same wake, it
  // would wait forever.
  changed_.wait(guard, [&] { return running_ != owner; });
}

void DeviceWakes::run() {
  // Hardware keeps its time whatever else the host runs.
  kernel::ServeCallingThreadAt(kernel::kHardwareRank);
  std::unique_lock guard(lock_);
  while (!stopping_) {
    if (pending_.empty()) {
      changed_.wait(guard);
      continue;
    }
    const auto next = std::min_element(pending_.begin(), pending_.end(),
                                       [](const auto& a, const auto& b) { return a.second.tick < b.second.tick; });
    const std::int64_t wait = next->second.tick - kernel::HardwareTimeTicks();
    if (wait > 0) {
      // A notify ends the wait early; the loop then picks the earliest tick afresh.
      changed_.wait_for(guard, kernel::HardwareToRealDuration(wait));
      continue;
    }
    const void* owner = next->first;
    std::function<void()> wake = std::move(next->second.wake);
    // Erased before the call, so an entry the callback schedules for the same owner survives.
    pending_.erase(next);
    running_ = owner;
    guard.unlock();
    wake();
    guard.lock();
    running_ = nullptr;
    changed_.notify_all();
  }
}

}  // namespace sim
