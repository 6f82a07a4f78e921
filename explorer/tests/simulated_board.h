// The Ostrane/2000 board of this process's simulated machine, for tests
// that check what a page's action did to the hardware.
#pragma once

#include <stdexcept>

#include "private_machine.h"
#include "sim/machine.h"
#include "sim/ostrane2000.h"

namespace sheets_test {

inline sim::Ostrane2000Board& SimulatedBoard() { return vorq::testing::RunningOstraneBoard(); }

}  // namespace sheets_test
