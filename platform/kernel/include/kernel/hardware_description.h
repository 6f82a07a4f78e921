// What the system reports about its buses and interrupts: the buses a
// driver finds by asking for each interface type, and the vector and level
// of a bus interrupt.
#pragma once

#include <vector>

#include "kernel/bus_types.h"
#include "kernel/ntstatus.h"

// Called once per reported bus of the asked type; a failure status stops the
// walk and is returned.
using PIO_QUERY_BUS_ROUTINE = NTSTATUS (*)(PVOID context, INTERFACE_TYPE busType, ULONG busNumber);

// Walks the reported buses of *busType (all numbers, or only *busNumber when
// given). STATUS_OBJECT_NAME_NOT_FOUND when none is reported. A shorter form
// of NT's query: controllers and peripherals are not described.
NTSTATUS IoQueryDeviceDescription(const INTERFACE_TYPE* busType, const ULONG* busNumber,
                                  PIO_QUERY_BUS_ROUTINE callout, PVOID context);

// The vector of a bus interrupt is its line on the simulated bus (the bus
// vector, or the level when the vector is 0); the level is a device level
// above DISPATCH_LEVEL, higher for lower lines as on a PC.
ULONG HalGetInterruptVector(INTERFACE_TYPE interfaceType, ULONG busNumber, ULONG busInterruptLevel,
                            ULONG busInterruptVector, KIRQL* irql, KAFFINITY* affinity);

namespace kernel {

struct ReportedBus {
  INTERFACE_TYPE type;
  ULONG number;
};

// The buses the host reports; by default ISA bus 0 and PCI bus 0. The
// simulated machine may set its own.
void SetReportedBuses(std::vector<ReportedBus> buses);
std::vector<ReportedBus> ReportedBuses();

}  // namespace kernel
