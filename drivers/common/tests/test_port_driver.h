// A stand-in for the system parallel-port driver in the host: devices
// "\Device\ParallelPortN" over a sim::ParallelPortDriver, answering the
// internal requests the shell sends. An allocation that cannot be granted
// at once stays pending until the port is free or the request is cancelled.
#pragma once

#include "sim/parallel_port_driver.h"

namespace drivers::common::testing {

inline constexpr char kTestPortService[] = "TESTPARPORT";

// The driver the service answers from; set before starting the service,
// cleared after stopping it.
void useParallelPortDriver(sim::ParallelPortDriver* driver);

}  // namespace drivers::common::testing
