// The family's program at an arm, and the re-derivation at a re-arm.
#include "drivers/portable/tremolux/engine.h"

namespace drivers::portable::tremolux {

ProgramState& programState(Unit& unit) { return engineOf(unit).program; }

std::uint32_t armBuildProgram(Unit& unit) {
  return engineOf(unit).family516() ? armBuildProgram516(unit) : armBuildProgram512(unit);
}

std::uint32_t adcRederive(Unit& unit) {
  return engineOf(unit).family516() ? adcRederive516(unit) : adcRederive512(unit);
}

}  // namespace drivers::portable::tremolux
