#include "kernel/mutex.h"

#include "dispatcher_internal.h"
#include "kernel/irql.h"

using namespace kernel::detail;

void KeInitializeMutex(KMUTEX* mutex, ULONG) {
  InitializeHeader(&mutex->Header, kMutant, 1);
  mutex->OwnerThread = nullptr;
}

LONG KeReleaseMutex(KMUTEX* mutex, BOOLEAN) {
  std::lock_guard lock(DispatcherLock());
  const LONG previous = mutex->Header.SignalState;
  if (mutex->OwnerThread != CurrentThread() || previous > 0) return previous;
  if (++mutex->Header.SignalState == 1) {
    mutex->OwnerThread = nullptr;
    WakeWaitersLocked(&mutex->Header);
  }
  return previous;
}

LONG KeReadStateMutex(KMUTEX* mutex) {
  std::lock_guard lock(DispatcherLock());
  return mutex->Header.SignalState;
}

void ExInitializeFastMutex(FAST_MUTEX* mutex) {
  mutex->Count = 1;
  mutex->Owner = nullptr;
  mutex->OldIrql = 0;
  KeInitializeEvent(&mutex->Event, SynchronizationEvent, FALSE);
}

// Count 1 is free; taking it decrements; a taker that finds it taken waits on
// the event, which each release with waiters sets once.
void ExAcquireFastMutex(FAST_MUTEX* mutex) {
  KIRQL old;
  KeRaiseIrql(APC_LEVEL, &old);
  if (__atomic_sub_fetch(&mutex->Count, 1, __ATOMIC_ACQ_REL) != 0) {
    KeWaitForSingleObject(&mutex->Event, Executive, KernelMode, FALSE, nullptr);
  }
  mutex->Owner = CurrentThread();
  mutex->OldIrql = old;
}

BOOLEAN ExTryToAcquireFastMutex(FAST_MUTEX* mutex) {
  KIRQL old;
  KeRaiseIrql(APC_LEVEL, &old);
  LONG expected = 1;
  if (!__atomic_compare_exchange_n(&mutex->Count, &expected, 0, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
    KeLowerIrql(old);
    return FALSE;
  }
  mutex->Owner = CurrentThread();
  mutex->OldIrql = old;
  return TRUE;
}

void ExReleaseFastMutex(FAST_MUTEX* mutex) {
  const KIRQL old = static_cast<KIRQL>(mutex->OldIrql);
  mutex->Owner = nullptr;
  if (__atomic_add_fetch(&mutex->Count, 1, __ATOMIC_ACQ_REL) != 1) KeSetEvent(&mutex->Event, 0, FALSE);
  KeLowerIrql(old);
}
