// One row of the signal processor's decode table: the word matches a form
// when (word & mask) == pattern; the executor carries it out on the core.
// Each concern keeps its forms in its own file; the interpreter joins them.
#pragma once

#include <cstdint>
#include <span>

#include "tremolux/dsp_core.h"

namespace sim::tremolux {

struct InstructionForm {
  std::uint32_t mask;
  std::uint32_t pattern;
  const char* name;
  void (*execute)(DspCore& core, std::uint32_t word);
};

std::span<const InstructionForm> moveForms();     // loads, register and memory moves
std::span<const InstructionForm> flowForms();     // jumps, calls, returns, loops
std::span<const InstructionForm> computeForms();  // ALU and multiplier operations
std::span<const InstructionForm> statusForms();   // flag pin, modes, stacks

// The form a word decodes to, or nullptr for a word outside the subset.
const InstructionForm* decode(std::uint32_t word);

}  // namespace sim::tremolux
