#include "drivers/common/host/os_sync.h"

#include <type_traits>

#include "vmm/sync.h"
#include "vmm/vwin32.h"

namespace drivers::common {
namespace {

static_assert(std::is_same_v<vmm::MutexHandle, vmm::VmmMutex*>);

// The manager's mutexes are made with the high-priority-device boost and
// entered without taking events while blocked, so an owner in an event is
// not held up by the one it blocks.
constexpr std::uint32_t kVmmMutexBoost = 0x1000;
constexpr std::uint32_t kVmmMutexFlags = vmm::kMutexNoProcessEvents;

// The manager's mutex of a lock, made once.
bool makeVmmMutex(vmm::MutexHandle& handle) {
  if (handle == nullptr) handle = vmm::CreateMutex(kVmmMutexBoost, kVmmMutexFlags);
  return handle != nullptr;
}

void destroyVmmMutex(vmm::MutexHandle& handle) {
  if (handle != nullptr && vmm::DestroyMutex(handle)) handle = nullptr;
}

}  // namespace

bool osSpinLockInit(OsSpinLock& lock, OsForm form) {
  lock.form = form;
  if (form == OsForm::Vmm) return makeVmmMutex(lock.vmm);
  destroyVmmMutex(lock.vmm);
  KeInitializeSpinLock(&lock.kernel);
  return true;
}

KIRQL osSpinLockAcquire(OsSpinLock& lock) {
  if (lock.form == OsForm::Vmm) {
    // A lock released already has nothing to enter: its link is detached.
    if (lock.vmm != nullptr) vmm::EnterMutex(lock.vmm, kVmmMutexFlags);
    return KeGetCurrentIrql();
  }
  KIRQL previous = 0;
  KeAcquireSpinLock(&lock.kernel, &previous);
  return previous;
}

void osSpinLockRelease(OsSpinLock& lock, KIRQL previous) {
  if (lock.form == OsForm::Vmm) {
    if (lock.vmm != nullptr) vmm::LeaveMutex(lock.vmm);
    return;
  }
  KeReleaseSpinLock(&lock.kernel, previous);
}

bool osMutexInit(OsMutex& mutex, OsForm form) {
  mutex.form = form;
  if (form == OsForm::Vmm) return makeVmmMutex(mutex.vmm);
  destroyVmmMutex(mutex.vmm);
  KeInitializeMutex(&mutex.kernel, 0);
  return true;
}

NTSTATUS osMutexWait(OsMutex& mutex) {
  if (mutex.form == OsForm::Vmm) {
    if (mutex.vmm != nullptr) vmm::EnterMutex(mutex.vmm, kVmmMutexFlags);
    return STATUS_SUCCESS;
  }
  return KeWaitForSingleObject(&mutex.kernel, Executive, KernelMode, FALSE, nullptr);
}

LONG osMutexRelease(OsMutex& mutex) {
  if (mutex.form == OsForm::Vmm) {
    if (mutex.vmm != nullptr) vmm::LeaveMutex(mutex.vmm);
    return 0;
  }
  return KeReleaseMutex(&mutex.kernel, FALSE);
}

void osNoOp(OsMutex& mutex) {
  if (mutex.form == OsForm::Vmm) destroyVmmMutex(mutex.vmm);
}

void osNoOp(OsSpinLock& lock) {
  if (lock.form == OsForm::Vmm) destroyVmmMutex(lock.vmm);
}

std::uint32_t getCurrentProcessor(OsForm form) {
  return form == OsForm::Vmm ? 0 : static_cast<std::uint32_t>(KeGetCurrentProcessorNumber());
}

std::uint32_t getCurrentIrql(OsForm form) {
  return form == OsForm::Vmm ? vmm::Vwin32GetCurrentThreadPriority() : static_cast<std::uint32_t>(KeGetCurrentIrql());
}

}  // namespace drivers::common
