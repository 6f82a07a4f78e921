// The operation an instruction's AMF field names, carried out on the core:
// codes 0x10..0x1F are the ALU (AR or AF from an X and a Y operand), 0x01..0x0F
// the multiplier (MR or MF from X * Y, alone, added or subtracted), 0 nothing.
// Every form that carries a computation hands its fields here, so the
// conditional, register-move and memory-move forms all compute alike.
#pragma once

#include <cstdint>

#include "tremolux/dsp_core.h"

namespace sim::tremolux {

struct Computation {
  unsigned amf = 0;           // 5-bit function code
  unsigned yop = 0;           // Y operand: AY0/MY0, AY1/MY1, AF/MF, 0
  unsigned xop = 0;           // X operand: AX0/MX0, AX1/MX1, AR, MR0, MR1, MR2, SR0, SR1
  bool toFeedback = false;    // Z: the result goes to AF or MF instead of AR or MR
};

// The fields as the computing forms place them: Z bit 18, AMF 17..13, YOP 12..11, XOP 10..8.
Computation computationOf(std::uint32_t word);

void compute(DspCore& core, const Computation& operation);

// MR as one 40-bit signed value, and its store back into MR2:MR1:MR0.
std::int64_t multiplierResult(const DspCore& core);
void setMultiplierResult(DspCore& core, std::int64_t value);

}  // namespace sim::tremolux
