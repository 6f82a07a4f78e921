// The devices of this process's simulated machine, for tests that check
// what a page's action did to the hardware.
#pragma once

#include <stdexcept>

#include "private_machine.h"
#include "sim/machine.h"
#include "sim/isa_board.h"
#include "sim/ostrane2000.h"
#include "sim/parallel_acq_unit.h"

namespace sheets_test {

inline sim::Ostrane2000Board& SimulatedBoard() { return vorq::testing::RunningOstraneBoard(); }

// The Pelmora unit on the default machine's third printer port (Pelmora1).
inline sim::ParallelAcqUnit& PelmoraUnit() {
  return dynamic_cast<sim::ParallelAcqUnit&>(*sim::runningMachine()->unitOn(2));
}

inline sim::OstraneIsaBoard& IsaBoard() {
  for (const auto& model : sim::runningMachine()->devices()) {
    if (auto* board = dynamic_cast<sim::OstraneIsaBoard*>(model.get())) return *board;
  }
  throw std::runtime_error("no ISA board in the machine");
}

}  // namespace sheets_test
