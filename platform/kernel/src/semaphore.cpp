#include "kernel/semaphore.h"

#include "dispatcher_internal.h"

using namespace kernel::detail;

void KeInitializeSemaphore(KSEMAPHORE* semaphore, LONG count, LONG limit) {
  InitializeHeader(&semaphore->Header, kSemaphore, count);
  semaphore->Limit = limit;
}

LONG KeReleaseSemaphore(KSEMAPHORE* semaphore, KPRIORITY, LONG adjustment, BOOLEAN) {
  std::lock_guard lock(DispatcherLock());
  const LONG previous = semaphore->Header.SignalState;
  if (adjustment <= 0 || previous > semaphore->Limit - adjustment) return -1;
  semaphore->Header.SignalState = previous + adjustment;
  if (previous == 0) WakeWaitersLocked(&semaphore->Header);
  return previous;
}

LONG KeReadStateSemaphore(KSEMAPHORE* semaphore) {
  std::lock_guard lock(DispatcherLock());
  return semaphore->Header.SignalState;
}
