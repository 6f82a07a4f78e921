#include "kernel/timer.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <thread>

#include "dispatcher_internal.h"
#include "host_services.h"
#include "kernel/clock.h"
#include "kernel/timing.h"
#include "process_lifetime.h"

namespace {

using kernel::detail::DispatcherLock;

// Set timers by due time, guarded by the dispatcher lock (expiry signals
// them), and the thread that expires them.
class TimerQueue {
 public:
  TimerQueue() {
    // Constructed first, so they outlive this queue.
    DispatcherLock();
    kernel::detail::EnsureDpcQueue();
    worker_ = std::thread([this] { Run(); });
  }
  ~TimerQueue() {
    {
      std::lock_guard lock(DispatcherLock());
      stopping_ = true;
    }
    changed_.notify_all();
    worker_.join();
  }

  // Both with the dispatcher lock held. The timer's key holds its due time:
  // it leaves the queue before the due time changes.
  bool InsertLocked(KTIMER* timer, LONGLONG dueTime) {
    const bool wasSet = RemoveLocked(timer);
    timer->DueTime = dueTime;
    timer->Sequence = ++sequence_;
    timer->Inserted = TRUE;
    const bool first = due_.empty() || Key(timer) < due_.begin()->first;
    due_.emplace(Key(timer), timer);
    if (first) changed_.notify_all();
    return wasSet;
  }

  bool RemoveLocked(KTIMER* timer) {
    if (!timer->Inserted) return false;
    due_.erase(Key(timer));
    timer->Inserted = FALSE;
    return true;
  }

 private:
  using Key_ = std::pair<LONGLONG, ULONGLONG>;
  static Key_ Key(const KTIMER* timer) { return {timer->DueTime, timer->Sequence}; }

  void Run() {
    std::unique_lock lock(DispatcherLock());
    while (!stopping_) {
      if (due_.empty()) {
        changed_.wait(lock);
        continue;
      }
      const LONGLONG now = kernel::HostTimeTicks();
      KTIMER* timer = due_.begin()->second;
      if (timer->DueTime > now) {
        // Wake at least every 100 ms, so that a change of time scale is noticed.
        const auto wait = std::min<std::chrono::nanoseconds>(kernel::ToRealDuration(timer->DueTime - now),
                                                             std::chrono::milliseconds(100));
        changed_.wait_for(lock, wait);
        continue;
      }
      Expire(timer, now);
      if (KDPC* dpc = timer->Dpc) {
        // The DPC queue has its own lock and never takes this one.
        KeInsertQueueDpc(dpc, nullptr, nullptr);
      }
    }
  }

  void Expire(KTIMER* timer, LONGLONG now) {
    RemoveLocked(timer);
    timer->Header.SignalState = 1;
    kernel::detail::WakeWaitersLocked(&timer->Header);
    if (timer->Period > 0) {
      const LONGLONG period = static_cast<LONGLONG>(timer->Period) * kernel::kTicksPerMillisecond;
      LONGLONG next = timer->DueTime + period;
      if (next <= now) next += ((now - next) / period + 1) * period;
      InsertLocked(timer, next);
    }
  }

  std::map<Key_, KTIMER*> due_;
  ULONGLONG sequence_ = 0;
  bool stopping_ = false;
  std::condition_variable changed_;
  std::thread worker_;
};

TimerQueue& Queue() {
  return ::kernel::detail::ProcessLifetime<TimerQueue>();
}

LONGLONG DueHostTicks(LARGE_INTEGER dueTime) {
  if (dueTime.QuadPart <= 0) return kernel::HostTimeTicks() - dueTime.QuadPart;
  LARGE_INTEGER now;
  KeQuerySystemTime(&now);
  return kernel::HostTimeTicks() + (dueTime.QuadPart - now.QuadPart);
}

}  // namespace

void KeInitializeTimerEx(KTIMER* timer, TIMER_TYPE type) {
  kernel::detail::InitializeHeader(
      &timer->Header,
      type == NotificationTimer ? kernel::detail::kNotificationTimer : kernel::detail::kSynchronizationTimer, 0);
  timer->DueTime = 0;
  timer->Period = 0;
  timer->Dpc = nullptr;
  timer->Sequence = 0;
  timer->Inserted = FALSE;
}

void KeInitializeTimer(KTIMER* timer) { KeInitializeTimerEx(timer, NotificationTimer); }

BOOLEAN KeSetTimerEx(KTIMER* timer, LARGE_INTEGER dueTime, LONG periodMilliseconds, KDPC* dpc) {
  TimerQueue& queue = Queue();
  std::lock_guard lock(DispatcherLock());
  const LONGLONG due = DueHostTicks(dueTime);
  timer->Header.SignalState = 0;
  const bool wasSet = queue.InsertLocked(timer, due);
  timer->Period = periodMilliseconds > 0 ? periodMilliseconds : 0;
  timer->Dpc = dpc;
  return wasSet ? TRUE : FALSE;
}

BOOLEAN KeSetTimer(KTIMER* timer, LARGE_INTEGER dueTime, KDPC* dpc) {
  return KeSetTimerEx(timer, dueTime, 0, dpc);
}

BOOLEAN KeCancelTimer(KTIMER* timer) {
  TimerQueue& queue = Queue();
  std::lock_guard lock(DispatcherLock());
  return queue.RemoveLocked(timer) ? TRUE : FALSE;
}

BOOLEAN KeReadStateTimer(KTIMER* timer) {
  std::lock_guard lock(DispatcherLock());
  return timer->Header.SignalState > 0 ? TRUE : FALSE;
}
