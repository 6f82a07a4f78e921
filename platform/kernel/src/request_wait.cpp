// IoWaitWithinRequest: a dispatch routine's wait on the caller's thread that
// the request's cancellation ends and the host's pending-request limit bounds.
#include <algorithm>
#include <limits>

#include "io_internal.h"
#include "kernel/clock.h"
#include "kernel/timing.h"

namespace kernel::detail {
namespace {

void CancelWait(DEVICE_OBJECT*, IRP* irp) {
  KeSetEvent(irp->Host->cancelWait, 0, FALSE);
  IoReleaseCancelSpinLock(irp->CancelIrql);
}

// Host ticks the caller's time-out allows (relative or absolute system
// time); the largest count for none.
std::int64_t CallerTicks(const LARGE_INTEGER* timeout) {
  if (timeout == nullptr) return std::numeric_limits<std::int64_t>::max();
  if (timeout->QuadPart < 0) return -timeout->QuadPart;
  LARGE_INTEGER now;
  KeQuerySystemTime(&now);
  return timeout->QuadPart - now.QuadPart;
}

// The limit is real time; the wait counts host time.
std::int64_t LimitTicks() {
  const double ns = static_cast<double>(PendingRequestTimeout().count()) * 1e6 * TimeScale();
  constexpr double kLargest = 9e18;
  return static_cast<std::int64_t>(std::min(ns / 100.0, kLargest));
}

}  // namespace
}  // namespace kernel::detail

using namespace kernel::detail;

NTSTATUS IoWaitWithinRequest(IRP* irp, PVOID object, PLARGE_INTEGER timeout) {
  KEVENT cancelled;
  KeInitializeEvent(&cancelled, NotificationEvent, FALSE);
  KIRQL irql;
  IoAcquireCancelSpinLock(&irql);
  if (irp->Cancel) {
    IoReleaseCancelSpinLock(irql);
    return STATUS_CANCELLED;
  }
  irp->Host->cancelWait = &cancelled;
  IoSetCancelRoutine(irp, CancelWait);
  IoReleaseCancelSpinLock(irql);

  LARGE_INTEGER bound;
  bound.QuadPart = -std::max<std::int64_t>(std::min(CallerTicks(timeout), LimitTicks()), 0);
  PVOID objects[2] = {object, &cancelled};
  const NTSTATUS status = KeWaitForMultipleObjects(2, objects, WaitAny, Executive, KernelMode, FALSE, &bound, nullptr);

  // The routine back; when a cancel took it first, the routine holds (or
  // held) the cancel lock: once that is free, the event is no longer used.
  if (IoSetCancelRoutine(irp, nullptr) == nullptr) {
    IoAcquireCancelSpinLock(&irql);
    IoReleaseCancelSpinLock(irql);
  }
  irp->Host->cancelWait = nullptr;
  if (status == STATUS_WAIT_0) return STATUS_SUCCESS;
  if (status == STATUS_WAIT_0 + 1) return STATUS_CANCELLED;
  return STATUS_TIMEOUT;
}
