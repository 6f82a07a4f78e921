// Thin synchronisation wrappers that the engine and link code call, so the
// same code builds over the NT kernel here and over the VMM in the VxD
// builds. Initialisers answer true.
#pragma once

#include <cstdint>

#include "kernel/irql.h"
#include "kernel/mutex.h"
#include "kernel/spin_lock.h"

namespace drivers::common {

inline bool osSpinLockInit(KSPIN_LOCK& lock) {
  KeInitializeSpinLock(&lock);
  return true;
}
inline KIRQL osSpinLockAcquire(KSPIN_LOCK& lock) {
  KIRQL previous = 0;
  KeAcquireSpinLock(&lock, &previous);
  return previous;
}
inline void osSpinLockRelease(KSPIN_LOCK& lock, KIRQL previous) { KeReleaseSpinLock(&lock, previous); }

inline bool osMutexInit(KMUTEX& mutex) {
  KeInitializeMutex(&mutex, 0);
  return true;
}
inline NTSTATUS osMutexWait(KMUTEX& mutex) {
  return KeWaitForSingleObject(&mutex, Executive, KernelMode, FALSE, nullptr);
}
inline LONG osMutexRelease(KMUTEX& mutex) { return KeReleaseMutex(&mutex, FALSE); }

inline bool osEventInit(KEVENT& event) {
  KeInitializeEvent(&event, SynchronizationEvent, FALSE);
  return true;
}
inline LONG osEventSet(KEVENT& event) { return KeSetEvent(&event, 0, FALSE); }
// True when signalled, false on time-out; 0 microseconds waits without limit.
inline bool osEventWait(KEVENT& event, std::uint32_t microseconds) {
  if (microseconds == 0) return KeWaitForSingleObject(&event, Executive, KernelMode, FALSE, nullptr) == STATUS_SUCCESS;
  LARGE_INTEGER timeout;
  timeout.QuadPart = -static_cast<LONGLONG>(microseconds) * 10;
  return KeWaitForSingleObject(&event, Executive, KernelMode, FALSE, &timeout) == STATUS_SUCCESS;
}

// Where the VxD build releases an object or yields in a poll loop.
inline void osNoOp(const void*) {}

// For log lines ("p%u", "i%u").
inline std::uint32_t getCurrentProcessor() { return KeGetCurrentProcessorNumber(); }
inline std::uint32_t getCurrentIrql() { return KeGetCurrentIrql(); }

}  // namespace drivers::common
