#include "test_driver.h"

#include <cstring>

namespace test_driver {
namespace {

struct Extension {
  HANDLE thread;
  KSPIN_LOCK lock;
  IRP* pending;
};

Counters counterBlock;
DEVICE_OBJECT* device = nullptr;
// Outside the device: unload deletes the device without waiting for the
// worker, and relies on the host to join it.
KEVENT quit;

Extension* ExtensionOf(DEVICE_OBJECT* d) { return static_cast<Extension*>(d->DeviceExtension); }

NTSTATUS Complete(IRP* irp, NTSTATUS status, ULONG_PTR information) {
  irp->IoStatus.Status = status;
  irp->IoStatus.Information = information;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return status;
}

NTSTATUS OnCreate(DEVICE_OBJECT*, IRP* irp) {
  ++counterBlock.creates;
  return Complete(irp, STATUS_SUCCESS, 0);
}

NTSTATUS OnCleanup(DEVICE_OBJECT*, IRP* irp) {
  ++counterBlock.cleanups;
  return Complete(irp, STATUS_SUCCESS, 0);
}

NTSTATUS OnClose(DEVICE_OBJECT*, IRP* irp) {
  ++counterBlock.closes;
  return Complete(irp, STATUS_SUCCESS, 0);
}

void OnCancel(DEVICE_OBJECT* d, IRP* irp) {
  Extension* extension = ExtensionOf(d);
  IoReleaseCancelSpinLock(irp->CancelIrql);
  KIRQL old;
  KeAcquireSpinLock(&extension->lock, &old);
  if (extension->pending == irp) extension->pending = nullptr;
  KeReleaseSpinLock(&extension->lock, old);
  Complete(irp, STATUS_CANCELLED, 0);
}

NTSTATUS OnControl(DEVICE_OBJECT* d, IRP* irp) {
  IO_STACK_LOCATION* stack = IoGetCurrentIrpStackLocation(irp);
  const ULONG in = stack->Parameters.DeviceIoControl.InputBufferLength;
  const ULONG out = stack->Parameters.DeviceIoControl.OutputBufferLength;
  switch (stack->Parameters.DeviceIoControl.IoControlCode) {
    case kEcho:
      if (out < in) return Complete(irp, STATUS_BUFFER_TOO_SMALL, 0);
      return Complete(irp, STATUS_SUCCESS, in);  // the system buffer already holds the input
    case kNothing:
    case kWriteOnly:
      return Complete(irp, STATUS_SUCCESS, 0);
    case kPend: {
      Extension* extension = ExtensionOf(d);
      IoMarkIrpPending(irp);
      IoSetCancelRoutine(irp, OnCancel);
      KIRQL old;
      KeAcquireSpinLock(&extension->lock, &old);
      extension->pending = irp;
      KeReleaseSpinLock(&extension->lock, old);
      return STATUS_PENDING;
    }
    default:
      return Complete(irp, STATUS_INVALID_DEVICE_REQUEST, 0);
  }
}

void Worker(PVOID context) {
  counterBlock.threadRan = context != nullptr;
  KeWaitForSingleObject(&quit, Executive, KernelMode, FALSE, nullptr);
  counterBlock.threadEnded = true;
  PsTerminateSystemThread(STATUS_SUCCESS);
}

void OnUnload(DRIVER_OBJECT*) {
  ++counterBlock.unloads;
  UNICODE_STRING link;
  RtlInitUnicodeString(&link, u"\\DosDevices\\TESTDEV0");
  IoDeleteSymbolicLink(&link);
  Extension* extension = ExtensionOf(device);
  KeSetEvent(&quit, 0, FALSE);
  ZwClose(extension->thread);
  IoDeleteDevice(device);  // the host joins the thread
  device = nullptr;
}

NTSTATUS Entry(DRIVER_OBJECT* driver, UNICODE_STRING*) {
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, u"\\Device\\TestDev0");
  NTSTATUS status = IoCreateDevice(driver, sizeof(Extension), &name, 0x5000, 0, FALSE, &device);
  if (!NT_SUCCESS(status)) return status;
  device->Flags |= DO_BUFFERED_IO;
  Extension* extension = ExtensionOf(device);
  KeInitializeEvent(&quit, NotificationEvent, FALSE);
  KeInitializeSpinLock(&extension->lock);
  UNICODE_STRING link;
  RtlInitUnicodeString(&link, u"\\DosDevices\\TESTDEV0");
  status = IoCreateSymbolicLink(&link, &name);
  if (NT_SUCCESS(status)) {
    status = PsCreateSystemThread(&extension->thread, THREAD_ALL_ACCESS, nullptr, nullptr, nullptr, Worker, extension);
  }
  if (!NT_SUCCESS(status)) {
    IoDeleteSymbolicLink(&link);
    IoDeleteDevice(device);
    return status;
  }
  driver->MajorFunction[IRP_MJ_CREATE] = OnCreate;
  driver->MajorFunction[IRP_MJ_CLEANUP] = OnCleanup;
  driver->MajorFunction[IRP_MJ_CLOSE] = OnClose;
  driver->MajorFunction[IRP_MJ_DEVICE_CONTROL] = OnControl;
  driver->DriverUnload = OnUnload;
  return STATUS_SUCCESS;
}

}  // namespace

Counters& counters() { return counterBlock; }

void ResetCounters() {
  counterBlock.creates = 0;
  counterBlock.cleanups = 0;
  counterBlock.closes = 0;
  counterBlock.unloads = 0;
  counterBlock.threadRan = false;
  counterBlock.threadEnded = false;
}

void Register() { kernel::RegisterDriverEntry(kService, Entry); }

void Release() {
  if (!device) return;
  Extension* extension = ExtensionOf(device);
  KIRQL old;
  KeAcquireSpinLock(&extension->lock, &old);
  IRP* irp = extension->pending;
  extension->pending = nullptr;
  KeReleaseSpinLock(&extension->lock, old);
  if (!irp || !IoSetCancelRoutine(irp, nullptr)) return;  // a cancel got there first
  ULONG value = 0;
  std::memcpy(&value, irp->AssociatedIrp.SystemBuffer, sizeof(value));
  value += 1;
  std::memcpy(irp->AssociatedIrp.SystemBuffer, &value, sizeof(value));
  Complete(irp, STATUS_SUCCESS, sizeof(value));
}

bool HasPending() {
  if (!device) return false;
  Extension* extension = ExtensionOf(device);
  KIRQL old;
  KeAcquireSpinLock(&extension->lock, &old);
  const bool pending = extension->pending != nullptr;
  KeReleaseSpinLock(&extension->lock, old);
  return pending;
}

}  // namespace test_driver
