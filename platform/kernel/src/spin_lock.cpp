#include "kernel/spin_lock.h"

#include <sched.h>

#include <atomic>

namespace {

void Take(KSPIN_LOCK* lock) {
  std::atomic_ref<KSPIN_LOCK> word(*lock);
  for (unsigned spins = 0;; ++spins) {
    if (word.load(std::memory_order_relaxed) == 0 &&
        word.exchange(1, std::memory_order_acquire) == 0) {
      return;
    }
    if (spins >= 64) sched_yield();
  }
}

void Give(KSPIN_LOCK* lock) { std::atomic_ref<KSPIN_LOCK>(*lock).store(0, std::memory_order_release); }

}  // namespace

void KeInitializeSpinLock(KSPIN_LOCK* lock) { *lock = 0; }

void KeAcquireSpinLock(KSPIN_LOCK* lock, KIRQL* oldIrql) {
  KeRaiseIrql(DISPATCH_LEVEL, oldIrql);
  Take(lock);
}

void KeReleaseSpinLock(KSPIN_LOCK* lock, KIRQL oldIrql) {
  Give(lock);
  KeLowerIrql(oldIrql);
}

void KeAcquireSpinLockAtDpcLevel(KSPIN_LOCK* lock) { Take(lock); }
void KeReleaseSpinLockFromDpcLevel(KSPIN_LOCK* lock) { Give(lock); }

BOOLEAN KeTestSpinLock(KSPIN_LOCK* lock) {
  return std::atomic_ref<KSPIN_LOCK>(*lock).load(std::memory_order_relaxed) == 0 ? TRUE : FALSE;
}
