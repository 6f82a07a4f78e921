/*
 * Provides recursive mutexes, counting semaphores and microsecond waits on top of standard locks
 * and condition variables. CreateMutex enters each mutex in a shared list and DestroyMutex takes
 * it out, which lets callers count or list the live ones. The list's lock and a mutex's own lock
 * are not held at the same time, so they have no order to keep. Waits are tallied in total and by
 * length for callers that ask how the service was used.
 */
#include "vmm/sync.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "kernel/clock.h"

struct vmm::VmmMutex {
  // Held only briefly to guard owner, depth and waiters. A thread owns the VmmMutex through depth
  // and owner, not by keeping this lock.
  std::mutex lock;
  std::condition_variable freed;
  // Has meaning only while depth is above 0.
  std::thread::id owner;
  std::uint32_t depth = 0;
  std::uint32_t waiters = 0;
  std::uint32_t boost = 0;
};

struct vmm::VmmSemaphore {
  std::mutex lock;
  std::condition_variable signalled;
  // While positive, the number of waits that can pass without blocking.
  std::int32_t tokens = 0;
};

namespace vmm {
namespace {

// Every live mutex, oldest first. Never destroyed: a VxD unloaded by the
// host's exit handler still destroys its mutexes after this file's statics
// would have gone.
struct MutexList {
  std::mutex lock;
  std::vector<MutexHandle> live;
};
MutexList& mutexList() {
  static MutexList* const list = new MutexList;
  return *list;
}

std::atomic<std::uint64_t> waitCalls{0};
std::atomic<std::uint32_t> lastWait{0};

// The wait service's calls by count. Never destroyed, like the mutex list:
// a VxD's unload at exit still waits (an EPP link's detach) after this
// file's statics would have gone.
struct WaitCounts {
  std::mutex lock;
  std::unordered_map<std::uint32_t, std::uint64_t> byCount;
};
WaitCounts& waitCounts() {
  static WaitCounts* const counts = new WaitCounts;
  return *counts;
}

// Below this much of a wait left, the waiter lets other threads run instead
// of sleeping, since a sleep overshoots short waits by far.
constexpr std::int64_t kSleepAboveTicks = 200 * kernel::kTicksPerMillisecond / 1000;  // 200 us

}  // namespace

MutexHandle CreateMutex(std::uint32_t boost, std::uint32_t) {
  auto* mutex = new VmmMutex();
  mutex->boost = boost;
  MutexList& list = mutexList();
  std::lock_guard guard(list.lock);
  list.live.push_back(mutex);
  return mutex;
}

void EnterMutex(MutexHandle mutex, std::uint32_t) {
  const std::thread::id self = std::this_thread::get_id();
  std::unique_lock lock(mutex->lock);
  // The owner only goes one level deeper; waiting for depth 0 here would make it wait for itself.
  if (mutex->depth > 0 && mutex->owner == self) {
    ++mutex->depth;
    return;
  }
  ++mutex->waiters;
  // The condition is tested again after each wake, since another thread may have entered first or
  // the wake may be spurious.
  mutex->freed.wait(lock, [&] { return mutex->depth == 0; });
  --mutex->waiters;
  mutex->owner = self;
  mutex->depth = 1;
}

// Returns false and changes nothing unless the caller is the owner. Each EnterMutex needs its own
// LeaveMutex: after two entries the first leave takes depth from 2 to 1 and the mutex stays owned.
bool LeaveMutex(MutexHandle mutex) {
  std::unique_lock lock(mutex->lock);
  if (mutex->depth == 0 || mutex->owner != std::this_thread::get_id()) return false;
  if (--mutex->depth == 0) {
    mutex->owner = {};
    lock.unlock();
    mutex->freed.notify_one();
  }
  return true;
}

bool OwnsMutex(MutexHandle mutex) {
  std::lock_guard lock(mutex->lock);
  return mutex->depth > 0 && mutex->owner == std::this_thread::get_id();
}

// Refuses null and a mutex that is still owned, by any thread.
bool DestroyMutex(MutexHandle mutex) {
  if (mutex == nullptr) return false;
  {
    std::lock_guard lock(mutex->lock);
    if (mutex->depth > 0) return false;
  }
  {
    MutexList& list = mutexList();
    std::lock_guard guard(list.lock);
    // Taken off the list before the delete, so the list never holds a handle to freed memory.
    std::erase(list.live, mutex);
  }
  delete mutex;
  return true;
}

std::size_t LiveMutexCount() {
  MutexList& list = mutexList();
  std::lock_guard guard(list.lock);
  return list.live.size();
}

std::vector<MutexHandle> LiveMutexes() {
  MutexList& list = mutexList();
  std::lock_guard guard(list.lock);
  // Returns a copy made under the lock, so the caller can walk it while others create mutexes. The
  // copy does not keep the mutexes alive.
  return list.live;
}

std::uint32_t MutexWaiters(MutexHandle mutex) {
  std::lock_guard lock(mutex->lock);
  return mutex->waiters;
}

namespace {
std::atomic<bool> semaphoresRefused{false};
}  // namespace

// Affects later CreateSemaphore calls, which then return null; existing semaphores go on working.
void RefuseSemaphores(bool refuse) { semaphoresRefused = refuse; }

SemaphoreHandle CreateSemaphore(std::int32_t tokens) {
  if (semaphoresRefused.load()) return nullptr;
  auto* semaphore = new VmmSemaphore();
  // A start of 0 makes the first wait block until a signal arrives.
  semaphore->tokens = tokens;
  return semaphore;
}

// Blocks until a token is there. The test and the decrement happen under one lock, so each token
// lets just one waiter through.
void WaitSemaphore(SemaphoreHandle semaphore, std::uint32_t) {
  std::unique_lock lock(semaphore->lock);
  semaphore->signalled.wait(lock, [&] { return semaphore->tokens > 0; });
  --semaphore->tokens;
}

// A timeout returns false and takes no token; a bound of 0 merely tests for one.
bool WaitSemaphoreFor(SemaphoreHandle semaphore, std::uint32_t milliseconds) {
  std::unique_lock lock(semaphore->lock);
  const auto bound = kernel::ToRealDuration(std::int64_t{milliseconds} * kernel::kTicksPerMillisecond);
  if (!semaphore->signalled.wait_for(lock, bound, [&] { return semaphore->tokens > 0; })) return false;
  --semaphore->tokens;
  return true;
}

void SignalSemaphore(SemaphoreHandle semaphore) {
  {
    std::lock_guard lock(semaphore->lock);
    ++semaphore->tokens;
  }
  semaphore->signalled.notify_one();
}

void DestroySemaphore(SemaphoreHandle semaphore) { delete semaphore; }

void WaitMicroseconds(std::uint32_t microseconds) {
  ++waitCalls;
  lastWait = microseconds;
  {
    WaitCounts& counts = waitCounts();
    std::lock_guard guard(counts.lock);
    ++counts.byCount[microseconds];
  }
  // The end is fixed once, at 10 ticks to the microsecond, so a late wake-up in one round is not
  // added to the next.
  const std::int64_t end = kernel::HostTimeTicks() + std::int64_t{microseconds} * 10;
  for (std::int64_t left = end - kernel::HostTimeTicks(); left > 0; left = end - kernel::HostTimeTicks()) {
    if (left > kSleepAboveTicks) {
      // Sleeps until about 100 us before the end and yields through the rest. With 1000 us left it
      // sleeps 900 us; the remaining 100 us are below the threshold.
      std::this_thread::sleep_for(kernel::ToRealDuration(left - kSleepAboveTicks / 2));
    } else {
      std::this_thread::yield();
    }
  }
}

WaitServiceUse WaitServiceCalls() { return {waitCalls.load(), lastWait.load()}; }

std::uint64_t WaitServiceCallsOf(std::uint32_t microseconds) {
  WaitCounts& counts = waitCounts();
  std::lock_guard guard(counts.lock);
  // Uses find rather than indexing so that asking about a length never waited for adds no entry.
  const auto it = counts.byCount.find(microseconds);
  return it == counts.byCount.end() ? 0 : it->second;
}

}  // namespace vmm
