// The Ostrane/2000 board of this process's simulated machine, for tests
// that check what a page's action did to the hardware.
#pragma once

#include <stdexcept>

#include "sim/machine.h"
#include "sim/ostrane2000.h"

namespace sheets_test {

inline sim::Ostrane2000Board& SimulatedBoard() {
  for (const auto& model : sim::runningMachine()->devices()) {
    if (auto* board = dynamic_cast<sim::Ostrane2000Board*>(model.get())) return *board;
  }
  throw std::runtime_error("no Ostrane/2000 board in the machine");
}

}  // namespace sheets_test
