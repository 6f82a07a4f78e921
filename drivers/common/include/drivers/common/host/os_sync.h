// Thin synchronisation wrappers that the engine and link code call, so the
// same code runs over the NT kernel under the NT shell and over the virtual
// machine manager under a VxD shell. Initialisers answer true.
//
// A lock records the form (os_form.h) it was made in: the engine passes
// the unit's form on when it initialises the lock. The kernel form needs
// nothing released; the manager's objects are destroyed by osNoOp, which is
// an empty call on NT.
#pragma once

#include <cstdint>

#include "drivers/common/host/os_form.h"
#include "kernel/event.h"
#include "kernel/irql.h"
#include "kernel/mutex.h"
#include "kernel/spin_lock.h"

// The manager's mutex (vmm/sync.h), named here only, so that what includes
// these wrappers needs no more of the manager than the drivers link.
namespace vmm {
struct VmmMutex;
}  // namespace vmm

namespace drivers::common {

// A status block's mutex: a kernel mutex, or a VMM mutex created at init.
struct OsMutex {
  OsForm form = OsForm::Kernel;
  KMUTEX kernel{};
  vmm::VmmMutex* vmm = nullptr;
};

// The link lock held around each port sequence: the kernel's spin lock, or
// a VMM mutex created at attach and destroyed at detach.
struct OsSpinLock {
  OsForm form = OsForm::Kernel;
  KSPIN_LOCK kernel = 0;
  vmm::VmmMutex* vmm = nullptr;
};

// An init of a lock that already holds a VMM mutex keeps it, so a second
// init without a release in between leaks nothing. False when the manager
// gave no mutex.
bool osSpinLockInit(OsSpinLock& lock, OsForm form);
// The previous interrupt level; the manager's form does not raise it.
KIRQL osSpinLockAcquire(OsSpinLock& lock);
void osSpinLockRelease(OsSpinLock& lock, KIRQL previous);

bool osMutexInit(OsMutex& mutex, OsForm form);
NTSTATUS osMutexWait(OsMutex& mutex);
LONG osMutexRelease(OsMutex& mutex);

// Releasing a lock's object: nothing for the kernel's, the VMM mutex
// destroyed (and forgotten, so a second call does nothing) for the
// manager's. A mutex still owned is not destroyed.
void osNoOp(OsMutex& mutex);
void osNoOp(OsSpinLock& lock);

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

// For log lines ("p%u", "i%u"): the processor running the caller and its
// interrupt level. Under a VxD shell the processor is always 0 (9x runs on
// one) and the Win32 priority of the current thread stands in for the level.
std::uint32_t getCurrentProcessor(OsForm form);
std::uint32_t getCurrentIrql(OsForm form);

}  // namespace drivers::common
