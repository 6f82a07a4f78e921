// Runs the signal processor from an address until its routine returns to
// the resident monitor, an unknown word or a stack overflow stops it, or the
// step bound runs out.
#pragma once

#include <cstdint>

#include "tremolux/dsp_core.h"

namespace sim::tremolux {

enum class DspStop : std::uint8_t { Returned, Fault, StepLimit };

// One instruction at core.pc, then the loop end: the PC moves on.
void step(DspCore& core);

// Calls the routine at `entry` as the monitor does, with an empty loop
// stack. The count stack stays: a setup routine leaves the outer part of the
// acquisition's scan count there for the sample interrupts, whatever
// routine the monitor runs after it; only a restart empties it.
DspStop runRoutine(DspCore& core, std::uint16_t entry, std::uint64_t maxSteps);

// Serves one interrupt from `vector` until its return: the loop and count
// stacks stay as the last interrupt left them, since the acquisition program
// keeps its counters there from one sample to the next.
DspStop runInterrupt(DspCore& core, std::uint16_t vector, std::uint64_t maxSteps);

}  // namespace sim::tremolux
