// The system parallel-port driver as the driver host runs it: service
// "Parport", one device "\Device\ParallelPortN" (FILE_DEVICE_PARALLEL_PORT)
// per port of the installed machine. Unit drivers open a port's device by
// name and send it internal device-control requests (codes and answers in
// kernel/parallel_port.h):
//
//   kGetParallelPortInfo        -> ParallelPortInformation
//   kGetMoreParallelPortInfo    -> MoreParallelPortInformation
//   kParallelPortAllocate       -> success at once when the port is free;
//                                  else pending until it is, or until the
//                                  caller cancels the request (IoCancelIrp:
//                                  STATUS_CANCELLED), so a caller that stops
//                                  waiting never gets a late completion
//   kParallelConnectInterrupt   ParallelInterruptServiceRoutine in,
//                               ParallelInterruptInformation out
//   kParallelDisconnectInterrupt the same routine and context in
//
// Machine::install() starts the service and uninstall() stops it; unit
// drivers must be stopped first.
#pragma once

#include "kernel/interrupt.h"
#include "kernel/parallel_port.h"
#include "sim/parallel_port_driver.h"

namespace sim {

inline constexpr const char* kSystemParallelService = "Parport";

// The ports the service serves (nullptr: none); set by Machine::install()
// before it starts the service.
void setSystemParallelPorts(ParallelPortDriver* ports);

}  // namespace sim
