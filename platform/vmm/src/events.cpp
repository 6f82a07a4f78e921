/*
 * Runs scheduled callbacks one at a time on a single detached thread, in order of due time.
 * Global, timed and VM events all go through the same queue; an event without a delay is simply
 * due at the current time. Adding an event wakes the thread, because the new one may be due before
 * the one it is waiting for. A slow callback delays every event behind it.
 */
#include "vmm/events.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "current_vm.h"
#include "kernel/clock.h"

namespace vmm {
namespace {

// Initial-exec for the reason given beside the current VM's handle.
__attribute__((tls_model("initial-exec"))) thread_local bool onEventThread = false;

// The pending callbacks ordered by due host time, then by handle (the order
// they were scheduled in). The queue lives for the process: drivers may
// still schedule while static objects are torn down.
class EventQueue {
 public:
  EventQueue() : thread_([this] { Run(); }) { thread_.detach(); }

  EventHandle Add(std::int64_t due, EventCallback callback) {
    std::lock_guard lock(mutex_);
    EventHandle handle = ++lastHandle_;
    // Keeps 0 from being handed out as a handle when the counter comes round to it.
    if (handle == 0) handle = ++lastHandle_;
    pending_.emplace(Key{due, handle}, std::move(callback));
    changed_.notify_one();
    return handle;
  }

  // Searches linearly because the map is ordered by due time first, not by handle. False means the
  // handle is unknown or its callback has already been taken off the queue, even if it is still
  // running.
  bool Cancel(EventHandle handle) {
    std::lock_guard lock(mutex_);
    for (auto it = pending_.begin(); it != pending_.end(); ++it) {
      if (it->first.second == handle) {
        pending_.erase(it);
        return true;
      }
    }
    return false;
  }

 private:
  using Key = std::pair<std::int64_t, EventHandle>;

  void Run() {
    onEventThread = true;
    std::unique_lock lock(mutex_);
    for (;;) {
      if (pending_.empty()) {
        changed_.wait(lock);
        continue;
      }
      const std::int64_t wait = pending_.begin()->first.first - kernel::HostTimeTicks();
      if (wait > 0) {
        // May wake early for a new event or for no reason; the loop then looks at the first entry
        // again, so nothing runs before it is due.
        changed_.wait_for(lock, kernel::ToRealDuration(wait));
        continue;
      }
      EventCallback callback = std::move(pending_.begin()->second);
      // The entry is removed and the lock released before the call, so a callback can schedule or
      // cancel events itself.
      pending_.erase(pending_.begin());
      lock.unlock();
      callback();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<Key, EventCallback> pending_;
  EventHandle lastHandle_ = 0;
  // Declared last so that the mutex, condition and map exist before the thread starts using them.
  std::thread thread_;
};

EventQueue& Queue() {
  static EventQueue* queue = new EventQueue();
  return *queue;
}

}  // namespace

EventHandle ScheduleGlobalEvent(EventCallback callback) {
  return Queue().Add(kernel::HostTimeTicks(), std::move(callback));
}

EventHandle SetAsyncTimeOut(std::uint32_t milliseconds, EventCallback callback) {
  return Queue().Add(kernel::HostTimeTicks() + std::int64_t{milliseconds} * kernel::kTicksPerMillisecond,
                     std::move(callback));
}

EventHandle CallPriorityVmEvent(std::uint32_t, VmHandle vm, EventCallback callback) {
  return ScheduleGlobalEvent([vm, callback = std::move(callback)] {
    // One thread serves the events of all VMs, so the VM it was in is put back after the callback.
    const VmHandle previous = detail::SwapCurrentVm(vm);
    callback();
    detail::SwapCurrentVm(previous);
  });
}

bool CancelEvent(EventHandle handle) { return Queue().Cancel(handle); }

bool InEventCallback() { return onEventThread; }

void Yield(std::uint32_t microseconds) {
  // Ticks are 100 ns, ten to a microsecond: 5 us become 50 ticks.
  std::this_thread::sleep_for(kernel::ToRealDuration(std::int64_t{microseconds} * 10));
}

}  // namespace vmm
