// I/O request packets: what a dispatch routine is handed, how it completes
// a request or passes it down, and how a driver builds a request of its own
// for another driver (the system parallel-port driver's internal requests).
#pragma once

#include "kernel/device.h"
#include "kernel/event.h"
#include "kernel/mdl.h"

struct IrpHost;  // the host's part of a packet
struct CM_RESOURCE_LIST;

struct IO_STATUS_BLOCK {
  union {
    NTSTATUS Status;
    PVOID Pointer;
  };
  ULONG_PTR Information;
};
using PIO_STATUS_BLOCK = IO_STATUS_BLOCK*;

using IO_COMPLETION_ROUTINE = NTSTATUS(DEVICE_OBJECT* device, IRP* irp, PVOID context);
using PIO_COMPLETION_ROUTINE = IO_COMPLETION_ROUTINE*;
using DRIVER_CANCEL = void(DEVICE_OBJECT* device, IRP* irp);
using PDRIVER_CANCEL = DRIVER_CANCEL*;

// IO_STACK_LOCATION.Control
inline constexpr UCHAR SL_PENDING_RETURNED = 0x01;
inline constexpr UCHAR SL_INVOKE_ON_CANCEL = 0x20;
inline constexpr UCHAR SL_INVOKE_ON_SUCCESS = 0x40;
inline constexpr UCHAR SL_INVOKE_ON_ERROR = 0x80;

// Create options (IO_STACK_LOCATION.Parameters.Create.Options, low 24 bits).
inline constexpr ULONG FILE_DIRECTORY_FILE = 0x00000001;
inline constexpr ULONG FILE_NON_DIRECTORY_FILE = 0x00000040;

inline constexpr CCHAR IO_NO_INCREMENT = 0;

struct IO_STACK_LOCATION {
  UCHAR MajorFunction;
  UCHAR MinorFunction;
  UCHAR Flags;
  UCHAR Control;
  union {
    struct {
      PVOID SecurityContext;
      ULONG Options;  // disposition in the top 8 bits, options below
      USHORT FileAttributes;
      USHORT ShareAccess;
      ULONG EaLength;
    } Create;
    struct {
      ULONG Length;
      ULONG Key;
      LARGE_INTEGER ByteOffset;
    } Read;
    struct {
      ULONG Length;
      ULONG Key;
      LARGE_INTEGER ByteOffset;
    } Write;
    struct {
      ULONG OutputBufferLength;
      ULONG InputBufferLength;
      ULONG IoControlCode;
      PVOID Type3InputBuffer;
    } DeviceIoControl;
    struct {
      CM_RESOURCE_LIST* AllocatedResources;            // as the bus gave them
      CM_RESOURCE_LIST* AllocatedResourcesTranslated;  // as the driver uses them
    } StartDevice;  // IRP_MJ_PNP, IRP_MN_START_DEVICE (kernel/pnp.h)
    struct {
      PVOID Argument1;
      PVOID Argument2;
      PVOID Argument3;
      PVOID Argument4;
    } Others;
  } Parameters;
  DEVICE_OBJECT* DeviceObject;
  FILE_OBJECT* FileObject;
  PIO_COMPLETION_ROUTINE CompletionRoutine;
  PVOID Context;
};
using PIO_STACK_LOCATION = IO_STACK_LOCATION*;

struct IRP {
  CSHORT Type;
  USHORT Size;
  MDL* MdlAddress;  // METHOD_IN_DIRECT / METHOD_OUT_DIRECT: the output buffer
  ULONG Flags;
  union {
    IRP* MasterIrp;
    PVOID SystemBuffer;  // METHOD_BUFFERED: input on the way in, output on the way out
  } AssociatedIrp;
  IO_STATUS_BLOCK IoStatus;
  KPROCESSOR_MODE RequestorMode;
  BOOLEAN PendingReturned;
  CCHAR StackCount;
  CCHAR CurrentLocation;
  BOOLEAN Cancel;
  KIRQL CancelIrql;
  PDRIVER_CANCEL CancelRoutine;
  PVOID UserBuffer;  // METHOD_NEITHER: the caller's output buffer
  struct {
    struct {
      LIST_ENTRY ListEntry;  // free for the driver that owns the packet
      PVOID DriverContext[4];
      IO_STACK_LOCATION* CurrentStackLocation;
      FILE_OBJECT* OriginalFileObject;
    } Overlay;
  } Tail;
  IrpHost* Host;
};
using PIRP = IRP*;

inline IO_STACK_LOCATION* IoGetCurrentIrpStackLocation(IRP* irp) { return irp->Tail.Overlay.CurrentStackLocation; }
inline IO_STACK_LOCATION* IoGetNextIrpStackLocation(IRP* irp) { return irp->Tail.Overlay.CurrentStackLocation - 1; }
inline void IoSkipCurrentIrpStackLocation(IRP* irp) {
  ++irp->CurrentLocation;
  ++irp->Tail.Overlay.CurrentStackLocation;
}
inline void IoSetNextIrpStackLocation(IRP* irp) {
  --irp->CurrentLocation;
  --irp->Tail.Overlay.CurrentStackLocation;
}
void IoCopyCurrentIrpStackLocationToNext(IRP* irp);
void IoSetCompletionRoutine(IRP* irp, PIO_COMPLETION_ROUTINE routine, PVOID context, BOOLEAN invokeOnSuccess,
                            BOOLEAN invokeOnError, BOOLEAN invokeOnCancel);
inline void IoMarkIrpPending(IRP* irp) { IoGetCurrentIrpStackLocation(irp)->Control |= SL_PENDING_RETURNED; }

// Passes the packet to the device's driver (one stack location down).
// STATUS_INVALID_PARAMETER when the packet has no location left.
NTSTATUS IoCallDriver(DEVICE_OBJECT* device, IRP* irp);
// Runs the completion routines up the stack and hands the packet back to
// whoever issued it. The priority boost is ignored.
void IoCompleteRequest(IRP* irp, CCHAR priorityBoost);

// A device-control request for another driver, completed into the caller's
// buffers: on completion the output (buffered: Information bytes of it) is
// copied to outputBuffer, *ioStatus is set and event signalled; the packet
// is then freed by the host. nullptr when it cannot be built.
IRP* IoBuildDeviceIoControlRequest(ULONG ioControlCode, DEVICE_OBJECT* device, PVOID inputBuffer,
                                   ULONG inputBufferLength, PVOID outputBuffer, ULONG outputBufferLength,
                                   BOOLEAN internalDeviceIoControl, KEVENT* event, IO_STATUS_BLOCK* ioStatus);
// A bare packet for `stackSize` drivers; its issuer frees it (IoFreeIrp),
// usually from a completion routine that answers
// STATUS_MORE_PROCESSING_REQUIRED.
IRP* IoAllocateIrp(CCHAR stackSize, BOOLEAN chargeQuota);
void IoFreeIrp(IRP* irp);

// Cancellation. The cancel routine runs with the cancel spin lock held and
// must release it (IoReleaseCancelSpinLock(irp->CancelIrql)).
PDRIVER_CANCEL IoSetCancelRoutine(IRP* irp, PDRIVER_CANCEL routine);
// Marks the packet cancelled and calls its cancel routine if it has one;
// TRUE when it did.
BOOLEAN IoCancelIrp(IRP* irp);
void IoAcquireCancelSpinLock(KIRQL* irql);
void IoReleaseCancelSpinLock(KIRQL irql);

// A wait that a dispatch routine takes within the request it serves on the
// caller's thread: ends when `object` is signalled (STATUS_SUCCESS), when
// the request is cancelled (STATUS_CANCELLED; the host's cancel routine is
// the packet's for the length of the wait), or as a time-out
// (STATUS_TIMEOUT) after `timeout` (as KeWaitForSingleObject takes it;
// nullptr: none) or after the host's pending-request limit, whichever comes
// first: no caller waits on one request past that limit.
NTSTATUS IoWaitWithinRequest(IRP* irp, PVOID object, PLARGE_INTEGER timeout);

// The start-I/O queue: one packet at a time goes to the driver's StartIo,
// with device->CurrentIrp set. With a cancel routine, a queued packet can be
// cancelled; the routine takes it out with IoRemoveQueuedPacket.
void IoStartPacket(DEVICE_OBJECT* device, IRP* irp, PULONG key, PDRIVER_CANCEL cancelFunction);
void IoStartNextPacket(DEVICE_OBJECT* device, BOOLEAN cancelable);
// Takes a packet out of the device's start-I/O queue; FALSE when it is not
// queued (it may already be the current packet).
BOOLEAN IoRemoveQueuedPacket(DEVICE_OBJECT* device, IRP* irp);
