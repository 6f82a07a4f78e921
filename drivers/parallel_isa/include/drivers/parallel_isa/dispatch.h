// The command tables of PELMR, KELTHN and OSTRNE: which handler serves each
// command; a command without one answers 43.
#pragma once

#include <cstdint>

#include "drivers/parallel_isa/unit_core.h"

namespace drivers::parallel_isa {

// Runs the command `code` names on the core; word 0 is cleared first.
void dispatchCommand(UnitCore& core, std::uint32_t code, CommandRecord& record);

}  // namespace drivers::parallel_isa
