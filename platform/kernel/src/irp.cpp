#include <algorithm>
#include <cstring>
#include <new>

#include "driver_scope.h"
#include "io_internal.h"
#include "kernel/spin_lock.h"

namespace kernel::detail {
namespace {

constexpr std::size_t kAlign = 16;

constexpr std::size_t RoundUp(std::size_t value) { return (value + kAlign - 1) & ~(kAlign - 1); }

struct Layout {
  std::size_t stack;
  std::size_t host;
  std::size_t buffer;
  std::size_t total;
};

Layout LayoutFor(CCHAR stackSize, std::size_t systemBufferBytes) {
  Layout layout{};
  layout.stack = RoundUp(sizeof(IRP));
  layout.host = RoundUp(layout.stack + sizeof(IO_STACK_LOCATION) * static_cast<std::size_t>(stackSize));
  layout.buffer = RoundUp(layout.host + sizeof(IrpHost));
  layout.total = layout.buffer + systemBufferBytes;
  return layout;
}

KSPIN_LOCK cancelLock = 0;

bool ShouldInvoke(UCHAR control, const IRP* irp) {
  if (irp->Cancel && (control & SL_INVOKE_ON_CANCEL)) return true;
  return NT_SUCCESS(irp->IoStatus.Status) ? (control & SL_INVOKE_ON_SUCCESS) != 0
                                          : (control & SL_INVOKE_ON_ERROR) != 0;
}

// Hands a completed packet back to whoever issued it.
void FinishPacket(IRP* irp) {
  IrpHost* host = irp->Host;
  switch (host->origin) {
    case IrpOrigin::Client:
      host->completed.store(true, std::memory_order_release);
      KeSetEvent(&host->done, 0, FALSE);
      ReleasePacketOwner(irp);
      return;
    case IrpOrigin::DriverBuilt: {
      const NTSTATUS status = irp->IoStatus.Status;
      // Output comes back for success and warnings, as NT copies it.
      const bool notError = (static_cast<ULONG>(status) >> 30) != 3;
      if (host->copyBack && notError && host->userOutput && irp->AssociatedIrp.SystemBuffer) {
        const std::size_t bytes = std::min<std::size_t>(irp->IoStatus.Information, host->userOutputLength);
        std::memcpy(host->userOutput, irp->AssociatedIrp.SystemBuffer, bytes);
      }
      if (host->userStatus) *host->userStatus = irp->IoStatus;
      KEVENT* event = host->userEvent;
      FreePacket(irp);
      if (event) KeSetEvent(event, 0, FALSE);
      return;
    }
    case IrpOrigin::Allocated:
      return;
  }
}

}  // namespace

IRP* AllocatePacket(CCHAR stackSize, std::size_t systemBufferBytes, IrpOrigin origin) {
  if (stackSize < 1) stackSize = 1;
  const Layout layout = LayoutFor(stackSize, systemBufferBytes);
  auto* block = static_cast<char*>(::operator new(layout.total, std::align_val_t{kAlign}, std::nothrow));
  if (!block) return nullptr;
  std::memset(block, 0, layout.buffer);
  auto* irp = new (block) IRP{};
  auto* stack = reinterpret_cast<IO_STACK_LOCATION*>(block + layout.stack);
  for (CCHAR i = 0; i < stackSize; ++i) new (stack + i) IO_STACK_LOCATION{};
  irp->Host = new (block + layout.host) IrpHost{};
  irp->Host->origin = origin;
  irp->Host->owners.store(origin == IrpOrigin::Client ? 2 : 1, std::memory_order_relaxed);
  KeInitializeEvent(&irp->Host->done, NotificationEvent, FALSE);
  irp->Type = 6;
  irp->Size = static_cast<USHORT>(std::min<std::size_t>(layout.total, 0xFFFF));
  irp->StackCount = stackSize;
  irp->CurrentLocation = static_cast<CCHAR>(stackSize + 1);
  irp->Tail.Overlay.CurrentStackLocation = stack + stackSize;
  irp->AssociatedIrp.SystemBuffer = systemBufferBytes ? block + layout.buffer : nullptr;
  return irp;
}

void FreePacket(IRP* irp) {
  IrpHost* host = irp->Host;
  if (host->hostMdl) IoFreeMdl(host->hostMdl);
  host->~IrpHost();
  irp->~IRP();
  ::operator delete(static_cast<void*>(irp), std::align_val_t{kAlign});
}

void ReleasePacketOwner(IRP* irp) {
  if (irp->Host->owners.fetch_sub(1, std::memory_order_acq_rel) == 1) FreePacket(irp);
}

NTSTATUS InvalidDeviceRequest(DEVICE_OBJECT*, IRP* irp) {
  irp->IoStatus.Status = STATUS_INVALID_DEVICE_REQUEST;
  irp->IoStatus.Information = 0;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return STATUS_INVALID_DEVICE_REQUEST;
}

}  // namespace kernel::detail

using namespace kernel::detail;

void IoCopyCurrentIrpStackLocationToNext(IRP* irp) {
  IO_STACK_LOCATION* current = IoGetCurrentIrpStackLocation(irp);
  IO_STACK_LOCATION* next = IoGetNextIrpStackLocation(irp);
  *next = *current;
  next->CompletionRoutine = nullptr;
  next->Context = nullptr;
  next->Control = 0;
}

void IoSetCompletionRoutine(IRP* irp, PIO_COMPLETION_ROUTINE routine, PVOID context, BOOLEAN invokeOnSuccess,
                            BOOLEAN invokeOnError, BOOLEAN invokeOnCancel) {
  IO_STACK_LOCATION* next = IoGetNextIrpStackLocation(irp);
  next->CompletionRoutine = routine;
  next->Context = context;
  next->Control = static_cast<UCHAR>((invokeOnSuccess ? SL_INVOKE_ON_SUCCESS : 0) |
                                     (invokeOnError ? SL_INVOKE_ON_ERROR : 0) |
                                     (invokeOnCancel ? SL_INVOKE_ON_CANCEL : 0));
}

NTSTATUS IoCallDriver(DEVICE_OBJECT* device, IRP* irp) {
  if (!device || !irp || irp->CurrentLocation <= 1) return STATUS_INVALID_PARAMETER;
  IoSetNextIrpStackLocation(irp);
  IO_STACK_LOCATION* location = IoGetCurrentIrpStackLocation(irp);
  location->DeviceObject = device;
  DRIVER_OBJECT* driver = device->DriverObject;
  PDRIVER_DISPATCH dispatch = location->MajorFunction <= IRP_MJ_MAXIMUM_FUNCTION
                                  ? driver->MajorFunction[location->MajorFunction]
                                  : nullptr;
  DriverScope scope(driver);
  return (dispatch ? dispatch : InvalidDeviceRequest)(device, irp);
}

void IoCompleteRequest(IRP* irp, CCHAR) {
  // Up the stack from the current location, calling the routines set for it.
  while (irp->CurrentLocation <= irp->StackCount) {
    IO_STACK_LOCATION* location = IoGetCurrentIrpStackLocation(irp);
    irp->PendingReturned = (location->Control & SL_PENDING_RETURNED) ? TRUE : FALSE;
    const PIO_COMPLETION_ROUTINE routine = location->CompletionRoutine;
    const PVOID context = location->Context;
    const UCHAR control = location->Control;
    IoSkipCurrentIrpStackLocation(irp);
    const bool atTop = irp->CurrentLocation > irp->StackCount;
    DEVICE_OBJECT* upper = atTop ? nullptr : IoGetCurrentIrpStackLocation(irp)->DeviceObject;
    if (routine && ShouldInvoke(control, irp)) {
      if (routine(upper, irp, context) == STATUS_MORE_PROCESSING_REQUIRED) return;
    } else if (irp->PendingReturned && !atTop) {
      IoMarkIrpPending(irp);
    }
  }
  FinishPacket(irp);
}

IRP* IoBuildDeviceIoControlRequest(ULONG ioControlCode, DEVICE_OBJECT* device, PVOID inputBuffer,
                                   ULONG inputBufferLength, PVOID outputBuffer, ULONG outputBufferLength,
                                   BOOLEAN internalDeviceIoControl, KEVENT* event, IO_STATUS_BLOCK* ioStatus) {
  if (!device) return nullptr;
  const ULONG method = METHOD_FROM_CTL_CODE(ioControlCode);
  std::size_t bufferBytes = 0;
  if (method == METHOD_BUFFERED) {
    bufferBytes = std::max(inputBufferLength, outputBufferLength);
  } else if (method != METHOD_NEITHER) {
    bufferBytes = inputBufferLength;
  }
  IRP* irp = AllocatePacket(device->StackSize, bufferBytes, IrpOrigin::DriverBuilt);
  if (!irp) return nullptr;
  if (irp->AssociatedIrp.SystemBuffer && inputBuffer && inputBufferLength) {
    std::memcpy(irp->AssociatedIrp.SystemBuffer, inputBuffer, inputBufferLength);
  }
  IrpHost* host = irp->Host;
  host->userEvent = event;
  host->userStatus = ioStatus;
  host->userOutput = outputBuffer;
  host->userOutputLength = outputBufferLength;
  host->copyBack = method == METHOD_BUFFERED;
  if ((method == METHOD_IN_DIRECT || method == METHOD_OUT_DIRECT) && outputBuffer && outputBufferLength) {
    // The caller is kernel code: its buffer is described as it stands.
    host->hostMdl = IoAllocateMdl(outputBuffer, outputBufferLength, FALSE, FALSE, nullptr);
    if (!host->hostMdl) {
      FreePacket(irp);
      return nullptr;
    }
    MmBuildMdlForNonPagedPool(host->hostMdl);
    irp->MdlAddress = host->hostMdl;
  }
  if (method == METHOD_NEITHER) irp->UserBuffer = outputBuffer;
  irp->RequestorMode = KernelMode;
  IO_STACK_LOCATION* next = IoGetNextIrpStackLocation(irp);
  next->MajorFunction = internalDeviceIoControl ? IRP_MJ_INTERNAL_DEVICE_CONTROL : IRP_MJ_DEVICE_CONTROL;
  next->Parameters.DeviceIoControl.IoControlCode = ioControlCode;
  next->Parameters.DeviceIoControl.InputBufferLength = inputBufferLength;
  next->Parameters.DeviceIoControl.OutputBufferLength = outputBufferLength;
  if (method == METHOD_NEITHER) next->Parameters.DeviceIoControl.Type3InputBuffer = inputBuffer;
  return irp;
}

IRP* IoAllocateIrp(CCHAR stackSize, BOOLEAN) { return AllocatePacket(stackSize, 0, IrpOrigin::Allocated); }

void IoFreeIrp(IRP* irp) {
  if (irp) FreePacket(irp);
}

PDRIVER_CANCEL IoSetCancelRoutine(IRP* irp, PDRIVER_CANCEL routine) {
  return __atomic_exchange_n(&irp->CancelRoutine, routine, __ATOMIC_ACQ_REL);
}

void IoAcquireCancelSpinLock(KIRQL* irql) { KeAcquireSpinLock(&cancelLock, irql); }
void IoReleaseCancelSpinLock(KIRQL irql) { KeReleaseSpinLock(&cancelLock, irql); }

BOOLEAN IoCancelIrp(IRP* irp) {
  KIRQL irql;
  IoAcquireCancelSpinLock(&irql);
  irp->Cancel = TRUE;
  const PDRIVER_CANCEL routine = IoSetCancelRoutine(irp, nullptr);
  if (!routine) {
    IoReleaseCancelSpinLock(irql);
    return FALSE;
  }
  irp->CancelIrql = irql;
  DEVICE_OBJECT* device =
      irp->CurrentLocation <= irp->StackCount ? IoGetCurrentIrpStackLocation(irp)->DeviceObject : nullptr;
  DriverScope scope(device ? device->DriverObject : nullptr);
  routine(device, irp);  // releases the cancel lock
  return TRUE;
}

namespace {

void StartIo(DEVICE_OBJECT* device, IRP* irp) {
  DRIVER_OBJECT* driver = device->DriverObject;
  if (!driver->DriverStartIo) return;
  DriverScope scope(driver);
  KIRQL old;
  KeRaiseIrql(DISPATCH_LEVEL, &old);
  driver->DriverStartIo(device, irp);
  KeLowerIrql(old);
}

}  // namespace

void IoStartPacket(DEVICE_OBJECT* device, IRP* irp, PULONG, PDRIVER_CANCEL cancelFunction) {
  if (cancelFunction) {
    KIRQL irql;
    IoAcquireCancelSpinLock(&irql);
    IoSetCancelRoutine(irp, cancelFunction);
    IoReleaseCancelSpinLock(irql);
  }
  HostDevice* host = device->Host;
  {
    std::lock_guard lock(host->queueLock);
    if (host->busy) {
      host->queue.push_back(irp);
      return;
    }
    host->busy = true;
    device->CurrentIrp = irp;
  }
  StartIo(device, irp);
}

void IoStartNextPacket(DEVICE_OBJECT* device, BOOLEAN) {
  HostDevice* host = device->Host;
  IRP* next = nullptr;
  {
    std::lock_guard lock(host->queueLock);
    if (host->queue.empty()) {
      host->busy = false;
      device->CurrentIrp = nullptr;
      return;
    }
    next = host->queue.front();
    host->queue.pop_front();
    device->CurrentIrp = next;
  }
  StartIo(device, next);
}

BOOLEAN IoRemoveQueuedPacket(DEVICE_OBJECT* device, IRP* irp) {
  HostDevice* host = device->Host;
  std::lock_guard lock(host->queueLock);
  for (auto at = host->queue.begin(); at != host->queue.end(); ++at) {
    if (*at == irp) {
      host->queue.erase(at);
      return TRUE;
    }
  }
  return FALSE;
}
