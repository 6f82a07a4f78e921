// Driver objects: what a driver's entry fills in (its dispatch table and
// unload routine), and how a driver module makes its entry known to the host
// under its service name.
#pragma once

#include "kernel/ntstatus.h"

struct DEVICE_OBJECT;
struct DRIVER_OBJECT;
struct IRP;

inline constexpr UCHAR IRP_MJ_CREATE = 0x00;
inline constexpr UCHAR IRP_MJ_CLOSE = 0x02;
inline constexpr UCHAR IRP_MJ_READ = 0x03;
inline constexpr UCHAR IRP_MJ_WRITE = 0x04;
inline constexpr UCHAR IRP_MJ_FLUSH_BUFFERS = 0x09;
inline constexpr UCHAR IRP_MJ_DEVICE_CONTROL = 0x0E;
inline constexpr UCHAR IRP_MJ_INTERNAL_DEVICE_CONTROL = 0x0F;
inline constexpr UCHAR IRP_MJ_SHUTDOWN = 0x10;
inline constexpr UCHAR IRP_MJ_CLEANUP = 0x12;
inline constexpr UCHAR IRP_MJ_POWER = 0x16;
inline constexpr UCHAR IRP_MJ_SYSTEM_CONTROL = 0x17;
inline constexpr UCHAR IRP_MJ_PNP = 0x1B;
inline constexpr UCHAR IRP_MJ_MAXIMUM_FUNCTION = 0x1B;

using DRIVER_DISPATCH = NTSTATUS(DEVICE_OBJECT* device, IRP* irp);
using PDRIVER_DISPATCH = DRIVER_DISPATCH*;
using DRIVER_UNLOAD = void(DRIVER_OBJECT* driver);
using PDRIVER_UNLOAD = DRIVER_UNLOAD*;
using DRIVER_STARTIO = void(DEVICE_OBJECT* device, IRP* irp);
using PDRIVER_STARTIO = DRIVER_STARTIO*;
using DRIVER_INITIALIZE = NTSTATUS(DRIVER_OBJECT* driver, UNICODE_STRING* registryPath);
using PDRIVER_INITIALIZE = DRIVER_INITIALIZE*;
// A Plug and Play driver's: makes its device for a device the system found
// (the physical device object) and attaches it to that device's stack.
using DRIVER_ADD_DEVICE = NTSTATUS(DRIVER_OBJECT* driver, DEVICE_OBJECT* physicalDevice);
using PDRIVER_ADD_DEVICE = DRIVER_ADD_DEVICE*;

struct DRIVER_EXTENSION {
  DRIVER_OBJECT* DriverObject;
  PDRIVER_ADD_DEVICE AddDevice;  // set by a Plug and Play driver's entry (kernel/pnp.h)
};

struct DRIVER_OBJECT {
  CSHORT Type;
  CSHORT Size;
  DEVICE_OBJECT* DeviceObject;  // the driver's devices, newest first, linked by NextDevice
  ULONG Flags;
  UNICODE_STRING DriverName;  // "\Driver\" + service name
  DRIVER_EXTENSION* DriverExtension;  // the host's, for the driver's life
  PDRIVER_INITIALIZE DriverInit;
  PDRIVER_STARTIO DriverStartIo;
  PDRIVER_UNLOAD DriverUnload;
  // Entries a driver leaves alone answer STATUS_INVALID_DEVICE_REQUEST.
  PDRIVER_DISPATCH MajorFunction[IRP_MJ_MAXIMUM_FUNCTION + 1];
};
using PDRIVER_OBJECT = DRIVER_OBJECT*;

namespace kernel {

// Makes a driver's entry known under its service name (matched without
// regard to case). A driver module does this when it is loaded, through
// KERNEL_DRIVER_ENTRY; a second registration of a name replaces the first.
void RegisterDriverEntry(const char* serviceName, PDRIVER_INITIALIZE entry);

}  // namespace kernel

#define KERNEL_DRIVER_CONCAT2(a, b) a##b
#define KERNEL_DRIVER_CONCAT(a, b) KERNEL_DRIVER_CONCAT2(a, b)
// In one source file of a driver module: KERNEL_DRIVER_ENTRY("TRMLUX", DriverEntry);
#define KERNEL_DRIVER_ENTRY(serviceName, entry)                                               \
  namespace {                                                                                 \
  [[maybe_unused]] const bool KERNEL_DRIVER_CONCAT(kernelDriverRegistered, __LINE__) =        \
      (::kernel::RegisterDriverEntry(serviceName, entry), true);                              \
  }
