// Device objects, their names and DOS-device links, and the file objects
// through which they are opened.
#pragma once

#include "kernel/dpc.h"
#include "kernel/driver.h"
#include "kernel/ioctl.h"

struct FILE_OBJECT;
struct HostDevice;  // the host's part of a device

using DEVICE_TYPE = ULONG;

inline constexpr ULONG DO_VERIFY_VOLUME = 0x00000002;
inline constexpr ULONG DO_BUFFERED_IO = 0x00000004;
inline constexpr ULONG DO_EXCLUSIVE = 0x00000008;
inline constexpr ULONG DO_DIRECT_IO = 0x00000010;
inline constexpr ULONG DO_DEVICE_INITIALIZING = 0x00000080;
inline constexpr ULONG DO_POWER_PAGABLE = 0x00002000;

inline constexpr ULONG FILE_DEVICE_SECURE_OPEN = 0x00000100;

using IO_DPC_ROUTINE = void(KDPC* dpc, DEVICE_OBJECT* device, IRP* irp, PVOID context);
using PIO_DPC_ROUTINE = IO_DPC_ROUTINE*;

struct DEVICE_OBJECT {
  CSHORT Type;
  USHORT Size;
  LONG ReferenceCount;
  DRIVER_OBJECT* DriverObject;
  DEVICE_OBJECT* NextDevice;
  DEVICE_OBJECT* AttachedDevice;
  IRP* CurrentIrp;  // the packet StartIo is working on
  ULONG Flags;
  ULONG Characteristics;
  PVOID DeviceExtension;  // zeroed, 16-byte aligned, non-paged (has a physical address)
  DEVICE_TYPE DeviceType;
  CCHAR StackSize;
  ULONG AlignmentRequirement;
  KDPC Dpc;  // for IoInitializeDpcRequest
  HostDevice* Host;
};
using PDEVICE_OBJECT = DEVICE_OBJECT*;

struct FILE_OBJECT {
  CSHORT Type;
  CSHORT Size;
  DEVICE_OBJECT* DeviceObject;
  PVOID FsContext;  // the driver's, per open
  PVOID FsContext2;
  ULONG Flags;
  ACCESS_MASK GrantedAccess;  // what the opener asked for
};
using PFILE_OBJECT = FILE_OBJECT*;

// name may be nullptr (an unnamed device). STATUS_OBJECT_NAME_COLLISION for
// a name in use; STATUS_OBJECT_NAME_INVALID for one not starting with '\'.
// The new device has StackSize 1 and DO_DEVICE_INITIALIZING set (which the
// host does not check).
NTSTATUS IoCreateDevice(DRIVER_OBJECT* driver, ULONG extensionSize, UNICODE_STRING* deviceName,
                        DEVICE_TYPE deviceType, ULONG characteristics, BOOLEAN exclusive,
                        DEVICE_OBJECT** deviceObject);
// The name goes at once; the object itself when its last file object closes.
void IoDeleteDevice(DEVICE_OBJECT* device);

// Link names: "\DosDevices\NAME" or "\??\NAME"; matched without regard to
// case. The target is a device name. STATUS_OBJECT_NAME_COLLISION when the
// link exists.
NTSTATUS IoCreateSymbolicLink(UNICODE_STRING* linkName, UNICODE_STRING* deviceName);
NTSTATUS IoCreateUnprotectedSymbolicLink(UNICODE_STRING* linkName, UNICODE_STRING* deviceName);
NTSTATUS IoDeleteSymbolicLink(UNICODE_STRING* linkName);

// Opens a device by its device name (a create request reaches its driver)
// and gives its file object (release with ObDereferenceObject; the close
// request goes when it is released) and device object.
NTSTATUS IoGetDeviceObjectPointer(UNICODE_STRING* deviceName, ACCESS_MASK access, FILE_OBJECT** fileObject,
                                  DEVICE_OBJECT** deviceObject);

// The device's own DPC, with the I/O form of the routine.
void IoInitializeDpcRequest(DEVICE_OBJECT* device, PIO_DPC_ROUTINE routine);
void IoRequestDpc(DEVICE_OBJECT* device, IRP* irp, PVOID context);

// Counts of the system's devices; the simulated machine sets them.
struct CONFIGURATION_INFORMATION {
  ULONG DiskCount;
  ULONG FloppyCount;
  ULONG CdRomCount;
  ULONG TapeCount;
  ULONG ScsiPortCount;
  ULONG SerialCount;
  ULONG ParallelCount;
};
CONFIGURATION_INFORMATION* IoGetConfigurationInformation();
