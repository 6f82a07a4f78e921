// PCI configuration space as the HAL gives it, routed to the bus.
#pragma once

#include "kernel/bus_types.h"

// A PCI slot number: device in bits 0-4, function in bits 5-7.
union PCI_SLOT_NUMBER {
  struct {
    ULONG DeviceNumber : 5;
    ULONG FunctionNumber : 3;
    ULONG Reserved : 24;
  } bits;
  ULONG AsULONG;
};

inline constexpr USHORT PCI_INVALID_VENDORID = 0xFFFF;

// PCIConfiguration only (other types answer 0). Returns the bytes moved: 0
// when the bus does not exist (or no bus is installed), 2 when the slot is
// empty (the buffer then holds vendor id 0xFFFF).
ULONG HalGetBusData(BUS_DATA_TYPE type, ULONG busNumber, ULONG slotNumber, PVOID buffer, ULONG length);
ULONG HalGetBusDataByOffset(BUS_DATA_TYPE type, ULONG busNumber, ULONG slotNumber, PVOID buffer, ULONG offset,
                            ULONG length);
ULONG HalSetBusData(BUS_DATA_TYPE type, ULONG busNumber, ULONG slotNumber, PVOID buffer, ULONG length);
ULONG HalSetBusDataByOffset(BUS_DATA_TYPE type, ULONG busNumber, ULONG slotNumber, PVOID buffer, ULONG offset,
                            ULONG length);
