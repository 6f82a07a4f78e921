// The conditional ALU operation: AR or AF = X op Y, with X one of AX0, AX1,
// AR, MR0, MR1, MR2, SR0, SR1 and Y one of AY0, AY1, AF or 0, setting the
// zero, negative, carry and overflow flags that the conditions read.
#include <array>

#include "tremolux/instruction_form.h"

namespace sim::tremolux {
namespace {

unsigned bits(std::uint32_t word, unsigned shift, unsigned count) { return (word >> shift) & ((1u << count) - 1); }

constexpr std::array<DataRegister, 8> kXOperands = {AX0, AX1, AR, MR0, MR1, MR2, SR0, SR1};

struct AluResult {
  std::uint16_t value;
  bool carry = false;
  bool overflow = false;
};

AluResult add(std::uint16_t a, std::uint16_t b, unsigned carryIn) {
  const std::uint32_t sum = std::uint32_t{a} + b + carryIn;
  const auto value = static_cast<std::uint16_t>(sum);
  const bool overflow = ((a ^ value) & (b ^ value) & 0x8000) != 0;
  return {value, sum > 0xFFFF, overflow};
}
// a - b + carryIn - 1, as the adder does it: a + NOT b + carryIn.
AluResult subtract(std::uint16_t a, std::uint16_t b, unsigned carryIn) {
  return add(a, static_cast<std::uint16_t>(~b), carryIn);
}

AluResult operate(unsigned amf, std::uint16_t x, std::uint16_t y, unsigned carry) {
  switch (amf & 15) {
    case 0x0: return {y};
    case 0x1: return add(y, 1, 0);
    case 0x2: return add(x, y, carry);
    case 0x3: return add(x, y, 0);
    case 0x4: return {static_cast<std::uint16_t>(~y)};
    case 0x5: return subtract(0, y, 1);
    case 0x6: return subtract(x, y, carry);
    case 0x7: return subtract(x, y, 1);
    case 0x8: return subtract(y, 1, 1);
    case 0x9: return subtract(y, x, 1);
    case 0xA: return subtract(y, x, carry);
    case 0xB: return {static_cast<std::uint16_t>(~x)};
    case 0xC: return {static_cast<std::uint16_t>(x & y)};
    case 0xD: return {static_cast<std::uint16_t>(x | y)};
    case 0xE: return {static_cast<std::uint16_t>(x ^ y)};
    default: {
      const bool negative = x & 0x8000;
      const auto value = negative ? static_cast<std::uint16_t>(-x) : x;
      return {value, false, x == 0x8000};
    }
  }
}

// 0010 0 Z 1 AMF(4) YOP(2) XOP(3) 0000 COND(4)
void alu(DspCore& core, std::uint32_t word) {
  if (!core.condition(bits(word, 0, 4))) return;
  const std::uint16_t x = core.data[kXOperands[bits(word, 8, 3)]];
  const unsigned yop = bits(word, 11, 2);
  const std::uint16_t y = yop == 0 ? core.data[AY0] : yop == 1 ? core.data[AY1] : yop == 2 ? core.af : 0;
  const unsigned amf = bits(word, 13, 4);
  const AluResult r = operate(amf, x, y, (core.astat & kAc) ? 1 : 0);
  std::uint16_t astat = core.astat & ~(kAz | kAn | kAv | kAc | kAs);
  if (r.value == 0) astat |= kAz;
  if (r.value & 0x8000) astat |= kAn;
  if (r.overflow) astat |= kAv;
  if (r.carry) astat |= kAc;
  if (amf == 0xF && (x & 0x8000)) astat |= kAs;
  core.astat = astat;
  if (bits(word, 18, 1)) core.af = r.value;
  else core.data[AR] = r.value;
}

constexpr std::array kForms = {
    InstructionForm{0xFA00F0, 0x220000, "conditional ALU operation", alu},
};

}  // namespace

std::span<const InstructionForm> computeForms() { return kForms; }

}  // namespace sim::tremolux
