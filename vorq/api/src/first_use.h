// The toolkit runs with no hardware and no set-up: the built-in simulated
// machine stands in for the hardware, and a computer whose device
// configuration store was never written gets the store that matches it.
#pragma once

#include "wintypes/wintypes.h"

namespace vorq::api {

// Writes the simulated machine's store when the store's root key does not
// exist yet (a store emptied by the configuration tool is left alone).
void ensureDeviceStore();

// Starts the simulated machine (the one QUENDO_MACHINE names, else the
// default) unless it runs; 0, or the error number. Its network units are
// served by the first process that starts such a machine and reached by the
// others over TCP (sim::Machine::serveNetworkUnit).
LONG ensureMachine();

}  // namespace vorq::api
