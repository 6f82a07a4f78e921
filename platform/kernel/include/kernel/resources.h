// Hardware resources a driver reports as its own (ports, memory, an
// interrupt, a DMA channel), so that two drivers of this host cannot both
// claim what is not shared. Claims go when the device is deleted or the
// driver stops (or when the owner reports an empty list).
#pragma once

#include "kernel/bus_types.h"
#include "kernel/device.h"

inline constexpr UCHAR CmResourceTypeNull = 0;
inline constexpr UCHAR CmResourceTypePort = 1;
inline constexpr UCHAR CmResourceTypeInterrupt = 2;
inline constexpr UCHAR CmResourceTypeMemory = 3;
inline constexpr UCHAR CmResourceTypeDma = 4;

inline constexpr UCHAR CmResourceShareUndetermined = 0;
inline constexpr UCHAR CmResourceShareDeviceExclusive = 1;
inline constexpr UCHAR CmResourceShareDriverExclusive = 2;
inline constexpr UCHAR CmResourceShareShared = 3;

inline constexpr USHORT CM_RESOURCE_INTERRUPT_LEVEL_SENSITIVE = 0;
inline constexpr USHORT CM_RESOURCE_INTERRUPT_LATCHED = 1;
inline constexpr USHORT CM_RESOURCE_PORT_MEMORY = 0;
inline constexpr USHORT CM_RESOURCE_PORT_IO = 1;

struct CM_PARTIAL_RESOURCE_DESCRIPTOR {
  UCHAR Type;
  UCHAR ShareDisposition;
  USHORT Flags;
  union {
    struct {
      PHYSICAL_ADDRESS Start;
      ULONG Length;
    } Port;
    struct {
      ULONG Level;
      ULONG Vector;
      KAFFINITY Affinity;
    } Interrupt;
    struct {
      PHYSICAL_ADDRESS Start;
      ULONG Length;
    } Memory;
    struct {
      ULONG Channel;
      ULONG Port;
      ULONG Reserved1;
    } Dma;
  } u;
};

struct CM_PARTIAL_RESOURCE_LIST {
  USHORT Version;
  USHORT Revision;
  ULONG Count;
  CM_PARTIAL_RESOURCE_DESCRIPTOR PartialDescriptors[1];  // Count of them
};

struct CM_FULL_RESOURCE_DESCRIPTOR {
  INTERFACE_TYPE InterfaceType;
  ULONG BusNumber;
  CM_PARTIAL_RESOURCE_LIST PartialResourceList;
};

// Count full descriptors, each as long as its partial list.
struct CM_RESOURCE_LIST {
  ULONG Count;
  CM_FULL_RESOURCE_DESCRIPTOR List[1];
};

// Bytes a list of one full descriptor with `partials` partial ones takes.
inline constexpr ULONG ResourceListSize(ULONG partials) {
  return static_cast<ULONG>(sizeof(CM_RESOURCE_LIST) +
                            (partials > 0 ? partials - 1 : 0) * sizeof(CM_PARTIAL_RESOURCE_DESCRIPTOR));
}

// Claims the device's list (or, without a device, the driver's) in place of
// what that owner claimed before. A resource another owner holds, where
// either claim is not shared, sets *conflictDetected and claims nothing
// (unless overrideConflict); the status is still STATUS_SUCCESS. A list that
// runs past its size answers STATUS_INVALID_PARAMETER.
NTSTATUS IoReportResourceUsage(UNICODE_STRING* driverClassName, DRIVER_OBJECT* driver,
                               CM_RESOURCE_LIST* driverList, ULONG driverListSize, DEVICE_OBJECT* device,
                               CM_RESOURCE_LIST* deviceList, ULONG deviceListSize, BOOLEAN overrideConflict,
                               BOOLEAN* conflictDetected);
