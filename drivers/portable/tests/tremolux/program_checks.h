// Structural checks every generated signal-processor program must pass.
#pragma once

#include <cstdint>
#include <string>

#include "unit_fixture.h"

namespace drivers::portable::tremolux::testing {

// Empty when the program of the last generation (from the origin to where
// the passes ended) is sound: both passes ended at the same address, no
// label was unknown or moved, every label reference lands on a label inside
// the program, every path from a label reaches a return or jump, and the
// label table did not overflow. Otherwise what is wrong.
std::string programFaults(Unit& unit, const sim::Tremolux& sim, const std::string& log);

}  // namespace drivers::portable::tremolux::testing
