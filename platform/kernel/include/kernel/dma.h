// DMA adapters. A bus-master adapter gives common buffers (host memory with
// a physical address the device can be given; the bus reaches it through
// kernel::HostPhysicalMemory) and maps transfers of locked buffers to their
// physical addresses. A system (ISA) adapter programs the bus's DMA channel
// when a transfer is mapped, and reads its residue back. Its map registers
// are pages below 16 MB, the reach of the DMA controller: a transfer whose
// buffer lies above runs through them (copied in when mapped for the
// device, copied back when flushed from it). A bus master's transfers go
// straight to the buffer: a block's physical range is contiguous.
#pragma once

#include "kernel/bus_types.h"
#include "kernel/device.h"
#include "kernel/mdl.h"

enum DMA_WIDTH { Width8Bits, Width16Bits, Width32Bits, MaximumDmaWidth };
enum DMA_SPEED { Compatible, TypeA, TypeB, TypeC, TypeF, MaximumDmaSpeed };

inline constexpr ULONG DEVICE_DESCRIPTION_VERSION = 0;
inline constexpr ULONG DEVICE_DESCRIPTION_VERSION1 = 1;
inline constexpr ULONG DEVICE_DESCRIPTION_VERSION2 = 2;

struct DEVICE_DESCRIPTION {
  ULONG Version;
  BOOLEAN Master;
  BOOLEAN ScatterGather;
  BOOLEAN DemandMode;
  BOOLEAN AutoInitialize;
  BOOLEAN Dma32BitAddresses;
  BOOLEAN IgnoreCount;
  BOOLEAN Reserved1;
  BOOLEAN Dma64BitAddresses;
  ULONG BusNumber;
  ULONG DmaChannel;
  INTERFACE_TYPE InterfaceType;
  DMA_WIDTH DmaWidth;
  DMA_SPEED DmaSpeed;
  ULONG MaximumLength;
  ULONG DmaPort;
};

struct ADAPTER_OBJECT;
using PADAPTER_OBJECT = ADAPTER_OBJECT*;
using DMA_ADAPTER = ADAPTER_OBJECT;
using PDMA_ADAPTER = ADAPTER_OBJECT*;

enum IO_ALLOCATION_ACTION { KeepObject = 1, DeallocateObject = 2, DeallocateObjectKeepRegisters = 3 };
using DRIVER_CONTROL = IO_ALLOCATION_ACTION(DEVICE_OBJECT* device, IRP* irp, PVOID mapRegisterBase,
                                            PVOID context);
using PDRIVER_CONTROL = DRIVER_CONTROL*;

// nullptr for a slave adapter on channel 4 (the cascade) or above 7. *numberOfMapRegisters
// gets how many pages one transfer may span (at most 16 for a system
// adapter, 256 for a bus master).
PADAPTER_OBJECT HalGetAdapter(DEVICE_DESCRIPTION* description, ULONG* numberOfMapRegisters);
PADAPTER_OBJECT IoGetDmaAdapter(DEVICE_OBJECT* physicalDevice, DEVICE_DESCRIPTION* description,
                                ULONG* numberOfMapRegisters);
// Gives an adapter back (and its channel, if held).
void PutDmaAdapter(PADAPTER_OBJECT adapter);

// Page-aligned, zeroed, physically contiguous memory for a bus master; below
// 16 MB unless the adapter takes 32-bit addresses (a PCI master does).
PVOID HalAllocateCommonBuffer(PADAPTER_OBJECT adapter, ULONG length, PHYSICAL_ADDRESS* logicalAddress,
                              BOOLEAN cacheEnabled);
void HalFreeCommonBuffer(PADAPTER_OBJECT adapter, ULONG length, PHYSICAL_ADDRESS logicalAddress,
                         PVOID virtualAddress, BOOLEAN cacheEnabled);

// Runs the routine with the adapter once it is free (at once when it is, on
// the caller's thread, at DISPATCH_LEVEL; otherwise when its holder frees
// it). STATUS_INSUFFICIENT_RESOURCES for more map registers than the adapter
// has.
NTSTATUS IoAllocateAdapterChannel(PADAPTER_OBJECT adapter, DEVICE_OBJECT* device, ULONG numberOfMapRegisters,
                                  PDRIVER_CONTROL executionRoutine, PVOID context);
void IoFreeAdapterChannel(PADAPTER_OBJECT adapter);
void IoFreeMapRegisters(PADAPTER_OBJECT adapter, PVOID mapRegisterBase, ULONG numberOfMapRegisters);

// The physical address of currentVa (an address within the MDL's described
// range) for the device; *length is cut to what the map registers cover. A
// system adapter programs the bus's channel with the range. Physical 0 when
// the MDL has no physical address (not locked, not non-paged memory).
PHYSICAL_ADDRESS IoMapTransfer(PADAPTER_OBJECT adapter, PMDL mdl, PVOID mapRegisterBase, PVOID currentVa,
                               PULONG length, BOOLEAN writeToDevice);
// Ends a mapped transfer: a system adapter copies what the device moved out
// of its map registers (when they stood in for the buffer) and releases the
// channel.
BOOLEAN IoFlushAdapterBuffers(PADAPTER_OBJECT adapter, PMDL mdl, PVOID mapRegisterBase, PVOID currentVa,
                              ULONG length, BOOLEAN writeToDevice);
// Bytes a system adapter's channel has still to move.
ULONG HalReadDmaCounter(PADAPTER_OBJECT adapter);
