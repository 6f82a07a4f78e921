// The controllers the system's hardware description lists (the parallel
// ports of the simulated machine) with their configuration data: the
// ranges, interrupt and DMA channel each holds. A driver asks for the
// controllers of one type on one bus; the host calls it back once per
// controller with a full resource descriptor.
#pragma once

#include <vector>

#include "kernel/bus_types.h"
#include "kernel/resources.h"

enum CONFIGURATION_TYPE {
  ParallelController = 20,
};

// configurationData lives for the call only. A failure status stops the walk
// and is returned.
using PIO_QUERY_CONTROLLER_ROUTINE = NTSTATUS (*)(PVOID context, INTERFACE_TYPE busType, ULONG busNumber,
                                                  CONFIGURATION_TYPE controllerType, ULONG controllerNumber,
                                                  const CM_FULL_RESOURCE_DESCRIPTOR* configurationData);

// Walks the controllers of the type on the bus type (any bus number, or
// *busNumber; any controller number, or *controllerNumber).
// STATUS_OBJECT_NAME_NOT_FOUND when none is listed.
NTSTATUS IoQueryControllerDescription(INTERFACE_TYPE busType, const ULONG* busNumber,
                                      CONFIGURATION_TYPE controllerType, const ULONG* controllerNumber,
                                      PIO_QUERY_CONTROLLER_ROUTINE callout, PVOID context);

namespace kernel {

struct ReportedRange {
  ULONG base = 0;
  ULONG length = 0;
};

struct ReportedController {
  INTERFACE_TYPE busType = Isa;
  ULONG busNumber = 0;
  CONFIGURATION_TYPE type = ParallelController;
  ULONG number = 0;
  std::vector<ReportedRange> ranges;  // in order
  ULONG interrupt = 0;                // 0: none
  bool hasDma = false;
  ULONG dmaChannel = 0;
};

// The simulated machine sets its controllers when installed; none by default.
void SetReportedControllers(std::vector<ReportedController> controllers);

}  // namespace kernel
