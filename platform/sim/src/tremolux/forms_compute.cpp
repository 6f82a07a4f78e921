// The computing forms: the conditional ALU or multiplier operation, the
// unconditional one beside a register-to-register move, and the multiplier's
// saturation. The operations themselves are the compute unit's.
#include <array>

#include "tremolux/compute_unit.h"
#include "tremolux/instruction_form.h"

namespace sim::tremolux {
namespace {

unsigned bits(std::uint32_t word, unsigned shift, unsigned count) { return (word >> shift) & ((1u << count) - 1); }

// 0010 0 Z AMF(5) YOP(2) XOP(3) 0000 COND(4)
void conditionalCompute(DspCore& core, std::uint32_t word) {
  if (core.condition(bits(word, 0, 4))) compute(core, computationOf(word));
}

// 0010 1 Z AMF(5) YOP(2) XOP(3) DREG(4) SREG(4): the move reads its source
// before the computation writes its result, as both happen in one cycle.
void computeWithMove(DspCore& core, std::uint32_t word) {
  const std::uint16_t moved = core.data[bits(word, 0, 4)];
  compute(core, computationOf(word));
  core.writeRegister(0, bits(word, 4, 4), moved);
}

// IF MV SAT MR: an overflowed accumulator takes the largest value of its sign.
void saturate(DspCore& core, std::uint32_t) {
  if (!(core.astat & kMv)) return;
  const bool negative = multiplierResult(core) < 0;
  setMultiplierResult(core, negative ? -0x8000'0000ll : 0x7FFF'FFFFll);
}

constexpr std::array kForms = {
    InstructionForm{0xF800F0, 0x200000, "conditional ALU or multiplier operation", conditionalCompute},
    InstructionForm{0xF80000, 0x280000, "computation with register move", computeWithMove},
    InstructionForm{0xFFFFFF, 0x050000, "saturate MR", saturate},
};

}  // namespace

std::span<const InstructionForm> computeForms() { return kForms; }

}  // namespace sim::tremolux
