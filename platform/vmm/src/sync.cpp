#include "vmm/sync.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "kernel/clock.h"

struct vmm::VmmMutex {
  std::mutex lock;
  std::condition_variable freed;
  std::thread::id owner;
  std::uint32_t depth = 0;
  std::uint32_t boost = 0;
};

struct vmm::VmmSemaphore {
  std::mutex lock;
  std::condition_variable signalled;
  std::int32_t tokens = 0;
};

namespace vmm {

MutexHandle CreateMutex(std::uint32_t boost, std::uint32_t) {
  auto* mutex = new VmmMutex();
  mutex->boost = boost;
  return mutex;
}

void EnterMutex(MutexHandle mutex, std::uint32_t) {
  const std::thread::id self = std::this_thread::get_id();
  std::unique_lock lock(mutex->lock);
  if (mutex->depth > 0 && mutex->owner == self) {
    ++mutex->depth;
    return;
  }
  mutex->freed.wait(lock, [&] { return mutex->depth == 0; });
  mutex->owner = self;
  mutex->depth = 1;
}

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

bool DestroyMutex(MutexHandle mutex) {
  if (mutex == nullptr) return false;
  {
    std::lock_guard lock(mutex->lock);
    if (mutex->depth > 0) return false;
  }
  delete mutex;
  return true;
}

SemaphoreHandle CreateSemaphore(std::int32_t tokens) {
  auto* semaphore = new VmmSemaphore();
  semaphore->tokens = tokens;
  return semaphore;
}

void WaitSemaphore(SemaphoreHandle semaphore, std::uint32_t) {
  std::unique_lock lock(semaphore->lock);
  semaphore->signalled.wait(lock, [&] { return semaphore->tokens > 0; });
  --semaphore->tokens;
}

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

}  // namespace vmm
